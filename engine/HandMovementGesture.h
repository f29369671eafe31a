#pragma once

#include "engine/Gesture.h"

namespace vimo
{

// How far the hand moved since it took its slot, in boundary spans.
class HandMovementGesture : public Gesture
{
public:
    HandMovementGesture (std::int32_t handToUse, std::int32_t opennessToUse, double leftRight, double upDown,
                         double backForth) noexcept
        : Gesture (handToUse, opennessToUse), values{leftRight, upDown, backForth}
    {
    }

    bool process (GestureProcessor& processor) const override;
    void display (GestureDisplay& display) const override;

    // In the order of the ids it produces.
    const double values[3];
};

} // namespace vimo
