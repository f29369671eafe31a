/*
 * Computes a performance from time alone, with no random numbers. next() turns its frame counter
 * into a time, reports a connection change when that time crosses the dropout window, and
 * otherwise asks frameAt() for the picture. frameAt() keeps no state: sine waves place the hands,
 * and fixed timetables decide who is in view and when a swipe runs.
 */
#include "platform/leap/SyntheticPerformance.h"

#include <cmath>
#include <vector>

namespace Leap
{

namespace
{
constexpr double pi = 3.14159265358979323846;
// Seconds: the first swipe covers 5.0 to 5.3, the second 12.0 to 12.3.
constexpr double swipeEvery = 7.0, swipeStart = 5.0, swipeLength = 0.3;

struct Appearance
{
    double from, to; // seconds within the cycle
};

// When each hand is in view within one cycle; the gaps are the hand leaving.
const Appearance leftVisits[] = {{0.0, 17.0}, {20.0, 36.0}};
const Appearance rightVisits[] = {{3.0, 15.0}, {18.5, 34.0}};

// A visit includes its start but not its end: the left hand is in view at 0.0 and gone at 17.0,
// which gives -1 until 20.0.
int visitIndex (const Appearance (&visits)[2], double inCycle)
{
    for (int i = 0; i < 2; ++i)
        if (inCycle >= visits[i].from && inCycle < visits[i].to)
            return i;
    return -1;
}

Vector rotateInPlane (const Vector& forward, const Vector& side, double angle)
{
    return (forward * (float)std::cos (angle) + side * (float)std::sin (angle)).normalized();
}

Hand makeHand (std::int32_t id, bool left, double s)
{
    // The mirror keeps the hands on their own sides: x runs from -200 to -10 for the left, 10 to
    // 200 for the right. The phase stops them moving in step.
    const double mirror = left ? -1.0 : 1.0;
    const double phase = left ? 0.0 : 1.9;

    const Vector palm ((float)(mirror * (105.0 + 95.0 * std::sin (0.61 * s + phase))),
                       (float)(250.0 + 140.0 * std::sin (0.43 * s + 1.0 + phase)),
                       (float)(85.0 * std::sin (0.29 * s + 0.5 + phase)));

    // Mostly flat, turning sideways for a while every 13 seconds.
    const double turnTime = std::fmod (s + phase, 13.0);
    double roll = 0.45 * std::sin (0.8 * s + phase);
    // Half a sine wave over two seconds: the extra roll is 0 at 9, 1.1 at 10 and 0 again at 11, so
    // the hand does not jump.
    if (turnTime >= 9.0 && turnTime < 11.0)
        roll += 1.1 * std::sin (pi * (turnTime - 9.0) / 2.0);
    const double pitch = 0.35 * std::sin (0.5 * s + phase);
    const double yaw = mirror * 0.3 * std::sin (0.4 * s + 1.0 + phase);

    const Vector direction ((float)(std::sin (yaw) * std::cos (pitch)), (float)std::sin (pitch),
                            (float)(-std::cos (yaw) * std::cos (pitch)));
    const Vector normal ((float)std::sin (roll), (float)-std::cos (roll), 0.0f);
    const Vector side = direction.cross (normal).normalized();

    // Open for three seconds, closed for two.
    FingerList fingers;
    // A closed hand has an empty finger list. With phase 1.9 the right hand is 3.8 seconds ahead,
    // so it opens at 1.2 rather than 0.
    if (std::fmod (s + 2.0 * phase, 5.0) < 3.0)
    {
        const double spread[5] = {-0.8, -0.25, 0.0, 0.25, 0.5};
        for (int f = 0; f < 5; ++f)
            fingers.append (Finger ((Finger::Type)f, rotateInPlane (direction, side, mirror * spread[f])));
    }

    return Hand (id, left ? Hand::sideLeft : Hand::sideRight, palm, direction, normal, fingers);
}

bool inSwipe (double s)
{
    const double t = std::fmod (s, swipeEvery);
    return s >= 0.0 && t >= swipeStart && t < swipeStart + swipeLength;
}
} // namespace

Frame SyntheticPerformance::frameAt (std::int64_t index, std::int64_t timestampMicros)
{
    // Motion follows the total time and so flows on across cycles; inCycle decides visibility
    // alone.
    const double s = (double)timestampMicros / 1.0e6;
    const auto cycle = timestampMicros / cycleMicros;
    const double inCycle = (double)(timestampMicros % cycleMicros) / 1.0e6;

    std::vector<Hand> hands;
    hands.reserve (2);

    // A hand that comes back gets a new id, as a real device gives it.
    if (const int visit = visitIndex (leftVisits, inCycle); visit >= 0)
        hands.push_back (makeHand ((std::int32_t) (10 + 4 * cycle + 2 * visit), true, s));
    // Left ids are even and right ids odd, so they cannot clash: cycle 0 uses 10 and 12 against 11
    // and 13, and cycle 1 starts at 14.
    if (const int visit = visitIndex (rightVisits, inCycle); visit >= 0)
        hands.push_back (makeHand ((std::int32_t) (11 + 4 * cycle + 2 * visit), false, s));

    std::vector<Gesture> gestures;
    if (inSwipe (s))
    {
        const double period = (double)framePeriodMicros / 1.0e6;
        const auto swipeNumber = (std::int64_t)std::floor (s / swipeEvery);
        // The neighbouring frames tell the state. In the first swipe, frame times 5000050 to
        // 5290962 fall inside the window: the first has an outside predecessor and starts, the
        // last has an outside successor and stops.
        const auto state = ! inSwipe (s - period)   ? Gesture::STATE_START
                           : ! inSwipe (s + period) ? Gesture::STATE_STOP
                                                    : Gesture::STATE_UPDATE;
        const float sideways = swipeNumber % 2 == 0 ? 1.0f : -1.0f;
        gestures.push_back (Gesture (Gesture::TYPE_SWIPE, (std::int32_t) (1 + swipeNumber % 1000000), state,
                                     Vector (sideways, 0.1f, 0.05f).normalized()));
    }

    return Frame (index, timestampMicros, HandList (std::move (hands)), GestureList (std::move (gestures)));
}

// Does not return false, as the performance has no end.
bool SyntheticPerformance::next (SourceEvent& event)
{
    for (;;)
    {
        const auto time = frameIndex * framePeriodMicros;
        const auto inCycle = time % cycleMicros;
        const bool wantConnected = inCycle < disconnectAtMicros || inCycle >= reconnectAtMicros;

        // The counter stays put here, so the next call plays the frame due at this same time; the
        // very first call gives a connect at 0, then the frame at 0.
        if (wantConnected != connected)
        {
            connected = wantConnected;
            event.kind = connected ? SourceEvent::Kind::connect : SourceEvent::Kind::disconnect;
            event.atMicros = time;
            event.frame = Frame();
            return true;
        }

        // Also counts while disconnected, so one call runs through the whole gap and returns the
        // reconnect.
        ++frameIndex;
        if (! connected)
            continue;

        event.kind = SourceEvent::Kind::frame;
        event.atMicros = time;
        event.frame = frameAt (frameIndex, time);
        return true;
    }
}

} // namespace Leap
