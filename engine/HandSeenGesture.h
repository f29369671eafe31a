#pragma once

#include "engine/Gesture.h"

namespace vimo
{

// The slot's hand is present this frame, in the given pose.
class HandSeenGesture : public Gesture
{
public:
    HandSeenGesture (std::int32_t handToUse, std::int32_t opennessToUse) noexcept : Gesture (handToUse, opennessToUse)
    {
    }

    bool process (GestureProcessor& processor) const override;
    void display (GestureDisplay& display) const override;
};

} // namespace vimo
