#pragma once

#include "platform/leap/FingerList.h"
#include "platform/leap/Vector.h"

#include <cstdint>

namespace Leap
{

class Frame;

class Hand
{
public:
    enum Side
    {
        sideLeft,
        sideRight
    };

    // An invalid hand.
    Hand() noexcept = default;

    Hand (std::int32_t idToUse, Side sideToUse, Vector palmPositionToUse, Vector directionToUse, Vector palmNormalToUse,
          FingerList fingersToUse) noexcept
        : handId (idToUse), side (sideToUse), palm (palmPositionToUse), pointing (directionToUse),
          normal (palmNormalToUse), fingerList (fingersToUse), valid (true)
    {
    }

    bool isValid() const noexcept { return valid; }
    // Stays the same while the hand stays in view.
    std::int32_t id() const noexcept { return handId; }
    bool isLeft() const noexcept { return valid && side == sideLeft; }
    bool isRight() const noexcept { return valid && side == sideRight; }
    Vector palmPosition() const noexcept { return palm; }
    Vector direction() const noexcept { return pointing; }
    Vector palmNormal() const noexcept { return normal; }
    const FingerList& fingers() const noexcept { return fingerList; }

    // How far the palm moved since the earlier frame; null when this hand is
    // not in that frame.
    Vector translation (const Frame& sinceFrame) const noexcept;

private:
    std::int32_t handId = -1;
    Side side = sideLeft;
    Vector palm, pointing, normal;
    FingerList fingerList;
    bool valid = false;
};

} // namespace Leap
