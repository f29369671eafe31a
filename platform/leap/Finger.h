/*
 * Describes one finger as a small value that is filled by its constructor and then only read.
 */
#pragma once

#include "platform/leap/Vector.h"

namespace Leap
{

class Finger
{
public:
    enum Type
    {
        TYPE_THUMB = 0,
        TYPE_INDEX = 1,
        TYPE_MIDDLE = 2,
        TYPE_RING = 3,
        TYPE_PINKY = 4
    };

    Finger() noexcept = default;
    Finger (Type typeToUse, Vector directionToUse, bool extended = true) noexcept
        : fingerType (typeToUse), fingerDirection (directionToUse), extendedFlag (extended), valid (true)
    {
    }

    Type type() const noexcept { return fingerType; }
    Vector direction() const noexcept { return fingerDirection; }
    bool isExtended() const noexcept { return extendedFlag; }
    bool isValid() const noexcept { return valid; }

private:
    Type fingerType = TYPE_THUMB;
    Vector fingerDirection;
    bool extendedFlag = false;
    // Tells a finger that was given values from a default one, which also reads as TYPE_THUMB but
    // is not extended and has no direction set.
    bool valid = false;
};

} // namespace Leap
