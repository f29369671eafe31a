#pragma once

#include "engine/Gesture.h"

namespace vimo
{

// Where the palm is inside its slot's boundaries: -1..1 left/right and
// back/forth, 0..1 up/down; past the boundaries the values go beyond.
class HandPositionGesture : public Gesture
{
public:
    HandPositionGesture (std::int32_t handToUse, std::int32_t opennessToUse, double leftRight, double upDown,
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
