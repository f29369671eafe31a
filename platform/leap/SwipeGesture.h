#pragma once

#include "platform/leap/Gesture.h"

namespace Leap
{

class SwipeGesture : public Gesture
{
public:
    // A non-swipe gesture gives an invalid swipe.
    explicit SwipeGesture (const Gesture& gesture) noexcept
        : Gesture (gesture.type() == TYPE_SWIPE ? gesture : Gesture())
    {
    }

    // Unit direction of the motion; null for an invalid swipe.
    Vector direction() const noexcept { return motion; }
};

} // namespace Leap
