/*
 * Each usable hand in a frame is measured against the boundaries of both slots, may claim a free
 * slot, and then has its gestures pushed to the queue by the slot holding its id. Once all hands
 * are through, slots whose hand produced nothing are released, swipes are judged, and frameDone
 * closes the batch. Range setters take the boundaries lock exclusively while each hand is handled
 * under the shared lock, so one hand never mixes old and new ranges. Connection callbacks
 * configure the device and report to the listeners under a lock of their own.
 */
#include "engine/LeapHandler.h"

#include "engine/ControllerStateListener.h"
#include "engine/GestureQueue.h"
#include "engine/HandDirectionGesture.h"
#include "engine/HandLostGesture.h"
#include "engine/HandMovementGesture.h"
#include "engine/HandPositionGesture.h"
#include "engine/HandSeenGesture.h"
#include "engine/SwipeGesture.h"

#include "platform/leap/SwipeGesture.h"

#include <cmath>

namespace vimo
{

namespace
{
constexpr double halfPi = 1.5707963268;
constexpr double pi = 3.1415926536;

// Palm coordinates past this are not a hand above the device but garbage.
constexpr float maxPlausibleMillimetres = 100000.0f;

// Both are compared with frame timestamps, which the Leap API counts in microseconds: 0.3 s
// without an update frees the tracked swipe for a new one, and 0.5 s must pass between two
// accepted swipe ends.
constexpr std::int64_t swipeTrackingTimeout = 300000;
constexpr std::int64_t swipeBlockingTime = 500000;

// These codes travel in the gestures as openness; 0 is the value of a slot without a hand.
constexpr int openCode = 0x10;
constexpr int closedCode = 0x20;

double signOf (double v) noexcept
{
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

// Adding 0 turns a mirrored -0 into 0, so receivers never see a negative zero.
double ratio (double value, double span) noexcept
{
    // A collapsed range has span 0 and so reads 0 everywhere instead of dividing by zero.
    return span != 0.0 ? value / span + 0.0 : 0.0;
}

// How far past the minimum the magnitude lies, keeping the sign.
double beyondMinimum (double v, double minimum) noexcept
{
    // With a minimum of 50, -120 becomes -70 and 30 becomes 0, so the zone around the centre is
    // silent and values grow from 0 at its edge instead of jumping.
    return std::max (0.0, std::abs (v) - minimum) * signOf (v);
}

bool isUsable (const Leap::Hand& hand) noexcept
{
    const auto p = hand.palmPosition();
    // The finite check has to come before the size check: comparisons with NaN are false, so a NaN
    // coordinate would pass the limits below.
    if (! p.isFinite() || ! hand.direction().isFinite() || ! hand.palmNormal().isFinite())
        return false;
    if (std::abs (p.x) > maxPlausibleMillimetres || std::abs (p.y) > maxPlausibleMillimetres ||
        std::abs (p.z) > maxPlausibleMillimetres)
        return false;
    for (const auto& finger : hand.fingers())
        if (! finger.direction().isFinite())
            return false;
    return true;
}

// Closed unless all five fingers are extended and index, middle and ring are spread.
int rawOpenness (const Leap::Hand& hand) noexcept
{
    const auto extended = hand.fingers().extended();
    // A single bent finger is enough for closed, whatever the others do.
    if (extended.count() != 5)
        return closedCode;

    bool first = true;
    Leap::Vector acc;
    for (const auto& finger : extended)
    {
        if (finger.type() == Leap::Finger::TYPE_THUMB || finger.type() == Leap::Finger::TYPE_PINKY)
            continue;
        // The cross product of two unit directions has the sine of their angle as its length, so
        // parallel fingers give almost nothing. For three directions in one plane the result stays
        // the sine between the first two: 10 degrees gives 0.17 and counts as open, 3 degrees
        // gives 0.05 and counts as closed.
        acc = first ? finger.direction() : acc.cross (finger.direction());
        first = false;
    }
    return acc.magnitude() >= 0.076f ? openCode : closedCode;
}

// Angle to the axis regardless of which way the vector points along it: 170 degrees folds to 10,
// so left and right swipes pass the same test.
float foldedAngle (const Leap::Vector& d, const Leap::Vector& axis) noexcept
{
    const float a = d.angleTo (axis);
    return a > (float)halfPi ? (float)pi - a : a;
}
} // namespace

// One hand's pose in one frame. The position is kept for both slots because the claim needs it
// before it is known which slot the hand gets. x, y and z are millimetres beyond the slot's
// minimum, not yet divided by the span.
struct LeapHandler::Measured
{
    Leap::Vector palm;
    float pitch, roll, yaw;
    int code;
    double x[2], y[2], z[2]; // per slot: 0 left, 1 right
    bool inside[2];
};

LeapHandler::HandSlot::HandSlot()
{
    // Each entry is minimum, maximum, span, and the span must stay maximum minus minimum because
    // all scaling divides by it. A palm at height 250 reads (250 - 100) / 300 = 0.5.
    ranges[axisX] = {0.0, 200.0, 200.0};
    ranges[axisY] = {100.0, 400.0, 300.0};
    ranges[axisZ] = {0.0, 100.0, 100.0};
    ranges[axisPitch] = {0.0, 1.5707963268, 1.5707963268};
    ranges[axisRoll] = {0.0, 3.1415926536, 3.1415926536};
    ranges[axisYaw] = {0.0, 1.5707963268, 1.5707963268};
}

LeapHandler::LeapHandler (GestureQueue* queueToFill) : LeapHandler (queueToFill, Leap::makeDefaultFrameSource()) {}

LeapHandler::LeapHandler (GestureQueue* queueToFill, std::unique_ptr<Leap::FrameSource> source)
    : queue (queueToFill), controller (std::move (source))
{
    if (controller.hasSource())
        juce::Logger::writeToLog ("Hand frames: " + juce::String (controller.sourceDescription()));

    controller.setPolicyFlags (Leap::Controller::POLICY_BACKGROUND_FRAMES);
    // Registration comes last, since callbacks may arrive from here on and use the slots and the
    // queue.
    controller.addListener (*this);
}

LeapHandler::~LeapHandler()
{
    // Out of the controller first, so no callback can race the last word.
    stop();
    tellListeners (false);
}

void LeapHandler::stop()
{
    // Cleared before the listener is removed, so a frame callback that starts in between returns
    // without touching the queue.
    running.store (0);
    controller.removeListener (*this);
}

void LeapHandler::addControllerStateListener (ControllerStateListener* listener)
{
    if (listener == nullptr)
        return;

    // The lock covers both the registration and the first report, so a connection change on
    // another thread reaches this listener after its initial state, never before it.
    const juce::ScopedLock sl (listenersLock);
    stateListeners.addIfNotAlreadyThere (listener);
    listener->controllerStateChanged (controller.isConnected());
}

void LeapHandler::removeControllerStateListener (ControllerStateListener* listener)
{
    const juce::ScopedLock sl (listenersLock);
    stateListeners.removeFirstMatchingValue (listener);
}

void LeapHandler::tellListeners (bool connected)
{
    const juce::ScopedLock sl (listenersLock);
    // Counting down lets a listener remove itself from inside the callback without another being
    // skipped; the lock is re-entrant, so that call does not block.
    for (int i = stateListeners.size(); --i >= 0;)
        stateListeners.getUnchecked (i)->controllerStateChanged (connected);
}

void LeapHandler::setOpennessDetection (int frames)
{
    leftSlot.filter.setLength (frames);
    rightSlot.filter.setLength (frames);
}

void LeapHandler::setRange (HandSlot& slot, Axis axis, double minimum, double maximum)
{
    const double floor = axis == axisY ? 100.0 : 0.0;

    // Values come from documents: anything not finite collapses the range.
    if (! std::isfinite (minimum) || minimum < floor)
        minimum = floor;
    // Checked after the minimum was raised, or the span could turn negative. For y, 50 to 80 first
    // becomes 100 to 80 and then 100 to 100 with span 0.
    if (! std::isfinite (maximum) || maximum < minimum)
        maximum = minimum;

    const juce::ScopedWriteLock sl (boundariesLock);
    slot.ranges[axis] = {minimum, maximum, maximum - minimum};
}

LeapHandler::Range LeapHandler::getRange (int hand, Axis axis) const
{
    const juce::ScopedReadLock sl (boundariesLock);
    // Any hand number other than 2 reads the left slot, and the axis is clamped into the array.
    const auto& slot = hand == 2 ? rightSlot : leftSlot;
    return slot.ranges[juce::jlimit (0, (int)numAxes - 1, (int)axis)];
}

void LeapHandler::setLeftXRange (double mn, double mx)
{
    setRange (leftSlot, axisX, mn, mx);
}
void LeapHandler::setLeftYRange (double mn, double mx)
{
    setRange (leftSlot, axisY, mn, mx);
}
void LeapHandler::setLeftZRange (double mn, double mx)
{
    setRange (leftSlot, axisZ, mn, mx);
}
void LeapHandler::setLeftPitchRange (double mn, double mx)
{
    setRange (leftSlot, axisPitch, mn, mx);
}
void LeapHandler::setLeftRollRange (double mn, double mx)
{
    setRange (leftSlot, axisRoll, mn, mx);
}
void LeapHandler::setLeftYawRange (double mn, double mx)
{
    setRange (leftSlot, axisYaw, mn, mx);
}
void LeapHandler::setRightXRange (double mn, double mx)
{
    setRange (rightSlot, axisX, mn, mx);
}
void LeapHandler::setRightYRange (double mn, double mx)
{
    setRange (rightSlot, axisY, mn, mx);
}
void LeapHandler::setRightZRange (double mn, double mx)
{
    setRange (rightSlot, axisZ, mn, mx);
}
void LeapHandler::setRightPitchRange (double mn, double mx)
{
    setRange (rightSlot, axisPitch, mn, mx);
}
void LeapHandler::setRightRollRange (double mn, double mx)
{
    setRange (rightSlot, axisRoll, mn, mx);
}
void LeapHandler::setRightYawRange (double mn, double mx)
{
    setRange (rightSlot, axisYaw, mn, mx);
}

void LeapHandler::configureDevice()
{
    if (! controller.isConnected())
        return;

    controller.enableGesture (Leap::Gesture::TYPE_SWIPE);

    // Saved only when both values were accepted; if the first is refused, the second is not tried.
    if (controller.config().setFloatCString ("Gesture.Swipe.MinLength", 50.0f) &&
        controller.config().setFloatCString ("Gesture.Swipe.MinVelocity", 700.0f))
        controller.config().save();
}

void LeapHandler::onInit (const Leap::Controller&)
{
    configureDevice();
    // Initialisation does not imply a connection, so the actual state is passed on rather than
    // true.
    tellListeners (controller.isConnected());
}

void LeapHandler::onConnect (const Leap::Controller&)
{
    configureDevice();
    tellListeners (true);
}

void LeapHandler::onDisconnect (const Leap::Controller&)
{
    tellListeners (false);
}

void LeapHandler::onFocusGained (const Leap::Controller&)
{
    configureDevice();
}

void LeapHandler::onFrame (const Leap::Controller&)
{
    if (running.load() == 0 || queue == nullptr)
        return;

    const Leap::Frame frame = controller.frame();

    // An invalid frame leaves the slots as they are, so it does not count as losing a hand; the
    // queue still gets its frameDone.
    if (frame.isValid())
    {
        bool leftProduced = false, rightProduced = false;

        for (const auto& hand : frame.hands())
        {
            // A hand with non-finite or absurd values is invalid for this frame.
            if (! hand.isValid() || ! isUsable (hand))
                continue;

            // Held for one hand at a time, including the pushing of its gestures, so a range
            // setter waits for one hand at most and not for the whole frame.
            const juce::ScopedReadLock sl (boundariesLock);

            Measured m;
            m.palm = hand.palmPosition();
            const auto d = hand.direction().normalized();
            const auto n = hand.palmNormal().normalized();
            // Forward is negative z in Leap coordinates, so a hand pointing straight ahead has
            // pitch and yaw 0, and a palm facing down has roll 0.
            m.pitch = std::atan2 (d.y, -d.z);
            m.roll = std::atan2 (n.x, -n.y);
            m.yaw = std::atan2 (d.x, -d.z);
            m.code = rawOpenness (hand);

            const HandSlot* slots[2] = {&leftSlot, &rightSlot};
            for (int s = 0; s < 2; ++s)
            {
                const auto* r = slots[s]->ranges;
                m.x[s] = beyondMinimum (m.palm.x, r[axisX].minimum);
                // Height has no mirrored side, so a palm below the minimum reads 0 and still
                // counts as inside.
                m.y[s] = std::max (0.0, (double)m.palm.y - r[axisY].minimum);
                m.z[s] = beyondMinimum (m.palm.z, r[axisZ].minimum);
                m.inside[s] =
                    std::abs (m.x[s]) <= r[axisX].span && m.y[s] <= r[axisY].span && std::abs (m.z[s]) <= r[axisZ].span;
            }

            // Both settings are read once per hand, so the left and the right decision cannot see
            // different values when another thread changes them.
            const int active = activeHands.load();
            int mode = dexterityMode.load();
            if (mode < 1 || mode > 4)
                mode = 1;

            const auto id = hand.id();
            const bool leftTaken = leftSlot.handId != -1;
            const bool rightTaken = rightSlot.handId != -1;

            // Being inside matters only for claiming: a hand that owns a slot keeps it after
            // leaving the boundaries. The id test keeps a hand that already holds the right slot
            // from taking the left one too.
            if (! leftTaken && rightSlot.handId != id && m.inside[0])
            {
                // Restricting to one slot overrides the mode. In mode 4 the first hand fails here
                // because the right slot is still free, takes the right slot further down, and
                // only the next hand wins the left.
                const bool wins =
                    active == 1 || (active == 0 && ((mode == 1 && hand.isLeft()) || (mode == 2 && m.palm.x < 0.0f) ||
                                                    mode == 3 || (mode == 4 && rightTaken)));
                if (wins)
                {
                    leftSlot.handId = id;
                    // The slot starts from the hand's present pose, so nothing of an earlier hand
                    // shows in its first gestures; the frame kept below is the origin for its
                    // movement.
                    leftSlot.filter.fill (m.code);
                    leftSlot.openness = m.code;
                    leftSlot.firstSeen = frame;
                }
            }

            // Not an else branch, so a hand that has just claimed the slot produces gestures in
            // this same frame.
            if (leftSlot.handId == id)
            {
                produceGestures (leftSlot, 1, hand, m);
                leftProduced = true;
            }

            // The left id is read afresh instead of using leftTaken, because this hand may have
            // claimed the left slot a moment ago.
            if (rightSlot.handId == -1 && leftSlot.handId != id && m.inside[1])
            {
                const bool wins = active == 2 || (active == 0 && ((mode == 1 && ! hand.isLeft() && hand.isRight()) ||
                                                                  (mode == 2 && m.palm.x >= 0.0f) ||
                                                                  (mode == 3 && leftSlot.handId != -1) || mode == 4));
                if (wins)
                {
                    rightSlot.handId = id;
                    rightSlot.filter.fill (m.code);
                    rightSlot.openness = m.code;
                    rightSlot.firstSeen = frame;
                }
            }

            if (rightSlot.handId == id)
            {
                produceGestures (rightSlot, 2, hand, m);
                rightProduced = true;
            }
        }

        // A hand that was skipped as unusable also counts as gone. Releasing after the loop means
        // the freed slot can be claimed from the next frame on.
        if (leftSlot.handId != -1 && ! leftProduced)
            releaseSlot (leftSlot, 1);
        if (rightSlot.handId != -1 && ! rightProduced)
            releaseSlot (rightSlot, 2);

        handleSwipes (frame);
    }

    queue->frameDone();
}

void LeapHandler::produceGestures (HandSlot& slot, int hand, const Leap::Hand& leapHand, const Measured& m)
{
    const int s = hand - 1;
    const auto* r = slot.ranges;
    const double mirror = hand == 1 ? -1.0 : 1.0; // both hands read positive moving outwards

    queue->push (new HandSeenGesture (hand, slot.openness));

    slot.filter.add (m.code);
    const int filtered = slot.filter.getResult();
    if (filtered != slot.openness)
    {
        // A changed pose is accepted only while the hand is central and level, palm down or turned
        // over with roll near pi. Until then the old pose stays and the test repeats each frame.
        const bool flatAndCentral = std::abs (m.palm.x) <= 200.0f && std::abs (m.palm.y) <= 400.0f &&
                                    std::abs (m.palm.z) <= 100.0f &&
                                    (std::abs (m.roll) <= 0.6f || std::abs (m.roll) >= 2.9415926536f) &&
                                    std::abs (m.pitch) <= 0.7f && std::abs (m.yaw) <= 0.8f;
        if (flatAndCentral)
        {
            slot.openness = filtered;
            queue->push (new HandSeenGesture (hand, slot.openness));
        }
    }

    // A left hand at x = -120 with a span of 200 reads +0.6. The result can pass 1 when the hand
    // has left its range, and z is negated so that forward is positive.
    queue->push (new HandPositionGesture (hand, slot.openness, ratio (mirror * m.x[s], r[axisX].span),
                                          ratio (m.y[s], r[axisY].span), ratio (-m.z[s], r[axisZ].span)));

    if (slot.firstSeen.isValid())
    {
        // Movement is the shift since the slot was claimed, scaled by the span alone; the minimum
        // plays no part.
        const auto t = leapHand.translation (slot.firstSeen);
        queue->push (new HandMovementGesture (hand, slot.openness, ratio (mirror * t.x, r[axisX].span),
                                              ratio (t.y, r[axisY].span), ratio (-t.z, r[axisZ].span)));
    }

    // With a range of 0.5 to 2.5, a roll of 2.0 gives 1.5 / 2.0 = 0.75. Adding 0 again below
    // clears the negative zero that the mirroring can make.
    const auto q = [] (float angle, const Range& range)
    { return ratio (beyondMinimum (angle, range.minimum), range.span); };
    queue->push (new HandDirectionGesture (hand, slot.openness, q (m.pitch, r[axisPitch]),
                                           -mirror * q (m.roll, r[axisRoll]) + 0.0,
                                           mirror * q (m.yaw, r[axisYaw]) + 0.0));
}

void LeapHandler::releaseSlot (HandSlot& slot, int hand)
{
    // The loss is sent for both poses and for 0, not just for the pose the hand had last.
    queue->push (new HandLostGesture (hand, openCode));
    queue->push (new HandLostGesture (hand, closedCode));
    queue->push (new HandLostGesture (hand, 0));

    slot.handId = -1;
    slot.filter.fill (0);
    slot.openness = 0;
    // A default frame is invalid, which suppresses movement gestures until the next claim.
    slot.firstSeen = Leap::Frame();
}

void LeapHandler::handleSwipes (const Leap::Frame& frame)
{
    const auto t = frame.timestamp();

    for (const auto& gesture : frame.gestures())
    {
        if (gesture.type() != Leap::Gesture::TYPE_SWIPE)
            continue;

        switch (gesture.state())
        {
            case Leap::Gesture::STATE_START:
                // One swipe is followed at a time. At t = 1000000 a tracked swipe last updated at
                // 600000 is given up for the new one, since 600000 is below 700000.
                if (trackedSwipeId == -1 || trackedSwipeUpdate < t - swipeTrackingTimeout)
                    trackedSwipeId = gesture.id();
                break;

            case Leap::Gesture::STATE_UPDATE:
                if (gesture.id() == trackedSwipeId)
                    trackedSwipeUpdate = t;
                break;

            case Leap::Gesture::STATE_STOP:
            {
                if (gesture.id() != trackedSwipeId || t <= lastSwipeTime + swipeBlockingTime)
                    break;

                // Set before the direction is judged, so a swipe that turns out not to be
                // horizontal also starts the blocking time.
                lastSwipeTime = t;
                const auto d = Leap::SwipeGesture (gesture).direction();
                const float a1 = foldedAngle (d, Leap::Vector::xAxis());
                const float a2 = foldedAngle (d, Leap::Vector::yAxis());
                // The swipe must lie within 60 degrees of the x or y axis and x must outweigh y.
                // (0.8, 0.3, 0.5) passes and means right; (0.3, 0.1, 0.95) runs mostly in depth
                // and fails.
                const bool horizontal = (a1 <= (float)(pi / 3.0) || a2 <= (float)(pi / 3.0)) &&
                                        (std::abs (d.z) < std::abs (d.x) || std::abs (d.z) < std::abs (d.y)) &&
                                        std::abs (d.y) < std::abs (d.x);
                if (horizontal)
                    queue->push (new SwipeGesture (d.x >= 0.0f ? SwipeGesture::right : SwipeGesture::left));

                trackedSwipeId = -1;
                trackedSwipeUpdate = 0;
                break;
            }

            case Leap::Gesture::STATE_INVALID:
                break;
        }
    }
}

} // namespace vimo
