#pragma once

#include "platform/leap/FrameSource.h"

#include <cstdint>

namespace Leap
{

// A made-up performance for machines without a device: two hands moving
// through the whole space, opening and closing, turning, leaving and coming
// back, a horizontal swipe now and then, at about 110 frames a second. Every
// 40 seconds the device drops out for one second. Deterministic: the same
// frame index always gives the same frame.
class SyntheticPerformance : public FrameSource
{
public:
    static constexpr std::int64_t framePeriodMicros = 9091;
    static constexpr std::int64_t cycleMicros = 40000000;
    static constexpr std::int64_t disconnectAtMicros = 38500000;
    static constexpr std::int64_t reconnectAtMicros = 39500000;

    bool next (SourceEvent& event) override;
    std::string describe() const override { return "synthetic performance"; }

    // The frame the performance shows at that device time.
    static Frame frameAt (std::int64_t frameIndex, std::int64_t timestampMicros);

private:
    std::int64_t frameIndex = 0;
    bool connected = false;
};

} // namespace Leap
