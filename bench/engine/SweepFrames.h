#pragma once

#include "platform/leap/Frame.h"

#include <cmath>
#include <vector>

namespace vimo::bench
{

// Two open hands sweeping up and down together: every one of their values
// changes by 0.24 % of its range from one frame to the next (about 40 steps
// of a 14-bit controller) and stays inside 0..1, so every frame sends each.
constexpr int sweepPeriod = 500; // frames; the sweep repeats exactly after it

inline Leap::Frame sweepFrame (int k)
{
    constexpr int halfPeriod = sweepPeriod / 2;
    const int phase = k % sweepPeriod;
    const float w = (float)(phase <= halfPeriod ? phase : 2 * halfPeriod - phase) / (float)halfPeriod;
    const float angle = (0.2f + 0.6f * w) * 1.5707963f;
    const float roll = (0.2f + 0.6f * w) * 3.1415927f;

    std::vector<Leap::Hand> hands;
    for (const float side : {-1.0f, 1.0f})
    {
        Leap::FingerList fingers;
        const float spread[5] = {-0.9f, -0.3f, 0.0f, 0.3f, 0.6f};
        for (int f = 0; f < 5; ++f)
            fingers.append (
                Leap::Finger ((Leap::Finger::Type)f, Leap::Vector (std::sin (spread[f]), 0.0f, -std::cos (spread[f]))));
        const Leap::Vector palm (side * (40.0f + 120.0f * w), 160.0f + 180.0f * w, -(20.0f + 60.0f * w));
        const Leap::Vector direction (side * std::tan (angle), std::tan (angle), -1.0f);
        const Leap::Vector normal (-side * std::sin (roll), -std::cos (roll), 0.0f);
        hands.emplace_back (side < 0 ? 1 : 2, side < 0 ? Leap::Hand::sideLeft : Leap::Hand::sideRight, palm,
                            direction.normalized(), normal, fingers);
    }
    return Leap::Frame (k + 1, 1000000 + (std::int64_t)k * 9091, Leap::HandList (std::move (hands)),
                        Leap::GestureList());
}

} // namespace vimo::bench
