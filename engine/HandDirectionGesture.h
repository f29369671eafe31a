#pragma once

#include "engine/Gesture.h"

namespace vimo
{

// The hand's inclination inside its angle boundaries.
class HandDirectionGesture : public Gesture
{
public:
    HandDirectionGesture (std::int32_t handToUse, std::int32_t opennessToUse, double pitch, double roll,
                          double yaw) noexcept
        : Gesture (handToUse, opennessToUse), values{pitch, roll, yaw}
    {
    }

    bool process (GestureProcessor& processor) const override;
    void display (GestureDisplay& display) const override;

    // In the order of the ids it produces.
    const double values[3];
};

} // namespace vimo
