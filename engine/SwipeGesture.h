#pragma once

#include "engine/Gesture.h"

namespace vimo
{

// A horizontal swipe ended. It carries no values; its display step tells the
// application, which pages the quick-start window.
class SwipeGesture : public Gesture
{
public:
    enum Direction : std::int32_t
    {
        left = 0x30,
        right = 0x40
    };

    explicit SwipeGesture (std::int32_t directionToUse) noexcept : Gesture (0, 0), direction (directionToUse) {}

    bool process (GestureProcessor& processor) const override;
    void display (GestureDisplay& display) const override;

    const std::int32_t direction;
};

} // namespace vimo
