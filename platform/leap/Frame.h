#pragma once

#include "platform/leap/GestureList.h"
#include "platform/leap/HandList.h"

#include <cstdint>
#include <memory>

namespace Leap
{

// One snapshot from the device. Frames share their contents, so copying one
// (the newest frame, a hand's first-seen frame) never allocates.
class Frame
{
public:
    // An invalid frame.
    Frame() noexcept = default;

    Frame (std::int64_t idToUse, std::int64_t timestampMicros, HandList hands, GestureList gestures);

    static Frame invalid() noexcept { return {}; }

    bool isValid() const noexcept { return contents != nullptr; }
    std::int64_t id() const noexcept { return contents != nullptr ? contents->id : -1; }
    // Device time in microseconds; 0 for an invalid frame.
    std::int64_t timestamp() const noexcept { return contents != nullptr ? contents->timestamp : 0; }

    const HandList& hands() const noexcept;
    const GestureList& gestures() const noexcept;

    // The hand with that id, or an invalid hand.
    Hand hand (std::int32_t handId) const noexcept;

private:
    struct Contents
    {
        std::int64_t id;
        std::int64_t timestamp;
        HandList hands;
        GestureList gestures;
    };

    std::shared_ptr<const Contents> contents;
};

} // namespace Leap
