/*
 * Carries one recognised motion as a small value: what it is, which one, how far along, and where
 * it heads. Frames hand these out by copy, and a default-made one stands for "no gesture".
 */
#pragma once

#include "platform/leap/Vector.h"

#include <cstdint>

namespace Leap
{

// A motion the device recognised across frames; only swipes are made here.
class Gesture
{
public:
    enum Type
    {
        TYPE_INVALID = -1,
        TYPE_SWIPE = 1
    };

    enum State
    {
        STATE_INVALID = -1,
        STATE_START = 1,
        STATE_UPDATE = 2,
        STATE_STOP = 3
    };

    Gesture() noexcept = default;
    Gesture (Type typeToUse, std::int32_t idToUse, State stateToUse, Vector directionToUse) noexcept
        : gestureType (typeToUse), gestureId (idToUse), gestureState (stateToUse), motion (directionToUse)
    {
    }

    Type type() const noexcept { return gestureType; }
    std::int32_t id() const noexcept { return gestureId; }
    State state() const noexcept { return gestureState; }
    bool isValid() const noexcept { return gestureType != TYPE_INVALID; }

protected:
    Type gestureType = TYPE_INVALID;
    std::int32_t gestureId = -1;
    State gestureState = STATE_INVALID;
    // Has no accessor here, since its meaning depends on the type; SwipeGesture exposes it as its
    // direction.
    Vector motion;
};

} // namespace Leap
