/*
 * Builds valid hands, frames and swipes from a few plain values, so a test names just what it
 * varies. A HandShape goes through makeHand() into makeFrame(), which packs any number of hands
 * and gestures into one frame.
 */
#pragma once

#include "platform/leap/Frame.h"

#include <cmath>
#include <vector>

namespace vimo::test
{

// Hands and frames as the device would give them, for injection.
struct HandShape
{
    // Frames are matched by this id: the same id in the next frame is the same hand moving on, and
    // a new id is a new hand.
    std::int32_t id = 1;
    // Within the default limits on all axes, so an unchanged shape can take a free slot.
    Leap::Vector palm{-100.0f, 250.0f, 0.0f};
    bool open = true;
    Leap::Hand::Side side = Leap::Hand::sideLeft;
    float roll = 0.0f; // palm down at 0; sideways from 0.6
    Leap::Vector direction{0.0f, 0.0f, -1.0f};
};

inline Leap::Hand makeHand (const HandShape& shape)
{
    // A closed hand is simply one without visible fingers; the list stays empty.
    Leap::FingerList fingers;
    if (shape.open)
    {
        // Index, middle and ring spread well past the openness threshold.
        const float spread[5] = {-0.9f, -0.3f, 0.0f, 0.3f, 0.6f};
        for (int f = 0; f < 5; ++f)
            fingers.append (
                Leap::Finger ((Leap::Finger::Type)f, Leap::Vector (std::sin (spread[f]), 0.0f, -std::cos (spread[f]))));
    }
    // Roll turns the normal about the z axis: 0 gives (0, -1, 0), palm down, and 3.1 points it
    // almost straight up.
    const Leap::Vector normal (std::sin (shape.roll), -std::cos (shape.roll), 0.0f);
    return Leap::Hand (shape.id, shape.side, shape.palm, shape.direction, normal, fingers);
}

inline Leap::Frame makeFrame (std::int64_t timestamp, const std::vector<HandShape>& shapes,
                              std::vector<Leap::Gesture> gestures = {})
{
    std::vector<Leap::Hand> hands;
    for (const auto& shape : shapes)
        hands.push_back (makeHand (shape));
    // The id counts whole milliseconds from 1, so 10000 gives 11. Frames less than a millisecond
    // apart can share an id; the timestamp still tells them apart.
    return Leap::Frame (timestamp / 1000 + 1, timestamp, Leap::HandList (std::move (hands)),
                        Leap::GestureList (std::move (gestures)));
}

inline Leap::Gesture swipe (std::int32_t id, Leap::Gesture::State state, Leap::Vector direction = {1.0f, 0.0f, 0.0f})
{
    // Normalising lets tests write directions as simple proportions, such as (1, 0.2, 1.2).
    return Leap::Gesture (Leap::Gesture::TYPE_SWIPE, id, state, direction.normalized());
}

} // namespace vimo::test
