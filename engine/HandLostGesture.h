#pragma once

#include "engine/Gesture.h"

namespace vimo
{

// The slot's hand vanished. Openness 0 gives the pose-less presence id; the
// display step also clears the hand's other nine cells.
class HandLostGesture : public Gesture
{
public:
    HandLostGesture (std::int32_t handToUse, std::int32_t opennessToUse) noexcept : Gesture (handToUse, opennessToUse)
    {
    }

    bool process (GestureProcessor& processor) const override;
    void display (GestureDisplay& display) const override;
};

} // namespace vimo
