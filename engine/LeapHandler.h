#pragma once

#include "engine/OpennessFilter.h"

#include "platform/leap/Controller.h"
#include "platform/leap/Listener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vimo
{

class ControllerStateListener;
class GestureQueue;

// Turns the device's frames into gestures on the device thread: assigns hands
// to the left and right slots, filters their pose, normalises position,
// movement and inclination inside each slot's boundaries, reports lost hands
// and horizontal swipes.
class LeapHandler : public Leap::Listener
{
public:
    struct Range
    {
        double minimum, maximum, span;
    };

    // Message thread. Plays the default frame source (a recorded file named by
    // VIMO_LEAP_FRAMES, else the synthetic performance); callbacks may start at once.
    explicit LeapHandler (GestureQueue* queue);

    // Message thread. A null source plays nothing: frames come only from
    // getController().injectFrame (tests).
    LeapHandler (GestureQueue* queue, std::unique_ptr<Leap::FrameSource> source);

    // Message thread; waits for a running callback, then tells the listeners false.
    ~LeapHandler() override;

    // Message thread; waits for a running callback. No frame is handled afterwards.
    void stop();

    // Message thread; takes the listeners lock and calls the listener at once
    // with the current connection state.
    void addControllerStateListener (ControllerStateListener* listener);
    // Message thread; takes the listeners lock.
    void removeControllerStateListener (ControllerStateListener* listener);

    // Any thread; no lock. 1 smart, 2 side of the device, 3 first seen is
    // left, 4 first seen is right.
    void setDexterityDetection (int mode) noexcept { dexterityMode.store (mode); }
    // Any thread; no lock. 0 both slots, 1 only left, 2 only right.
    void setActiveHands (int hands) noexcept { activeHands.store (hands); }
    // Message thread; takes each filter's lock exclusively. 1..20 frames.
    void setOpennessDetection (int frames);

    // Message thread; each takes the boundaries lock exclusively. Millimetres
    // and radians; the minimum is raised to 0 (100 for y), the maximum to the minimum.
    void setLeftXRange (double minimum, double maximum);
    void setLeftYRange (double minimum, double maximum);
    void setLeftZRange (double minimum, double maximum);
    void setLeftPitchRange (double minimum, double maximum);
    void setLeftRollRange (double minimum, double maximum);
    void setLeftYawRange (double minimum, double maximum);
    void setRightXRange (double minimum, double maximum);
    void setRightYRange (double minimum, double maximum);
    void setRightZRange (double minimum, double maximum);
    void setRightPitchRange (double minimum, double maximum);
    void setRightRollRange (double minimum, double maximum);
    void setRightYawRange (double minimum, double maximum);

    enum Axis
    {
        axisX,
        axisY,
        axisZ,
        axisPitch,
        axisRoll,
        axisYaw,
        numAxes
    };

    // Any thread; takes the boundaries lock shared. Hand 1 left, 2 right.
    Range getRange (int hand, Axis axis) const;

    // Any thread. The device connection, for injection in tests.
    Leap::Controller& getController() noexcept { return controller; }

    // Device thread.
    void onInit (const Leap::Controller&) override;
    void onConnect (const Leap::Controller&) override;
    void onDisconnect (const Leap::Controller&) override;
    void onFocusGained (const Leap::Controller&) override;
    void onFrame (const Leap::Controller&) override;

private:
    struct HandSlot
    {
        HandSlot();

        std::int32_t handId = -1;
        OpennessFilter filter;
        std::int32_t openness = 0;
        Leap::Frame firstSeen;
        Range ranges[numAxes];
    };

    struct Measured;

    void configureDevice();
    void tellListeners (bool connected);
    void setRange (HandSlot& slot, Axis axis, double minimum, double maximum);
    void produceGestures (HandSlot& slot, int hand, const Leap::Hand& leapHand, const Measured& m);
    void releaseSlot (HandSlot& slot, int hand);
    void handleSwipes (const Leap::Frame& frame);

    std::atomic<int> running{1};
    std::atomic<int> dexterityMode{1};
    std::atomic<int> activeHands{0};

    // Device thread only.
    std::int64_t lastSwipeTime = 0;
    std::int32_t trackedSwipeId = -1;
    std::int64_t trackedSwipeUpdate = 0;

    GestureQueue* const queue;

    juce::ReadWriteLock boundariesLock;
    HandSlot leftSlot, rightSlot;

    juce::CriticalSection listenersLock;
    juce::Array<ControllerStateListener*> stateListeners;

    // Last, so that its device thread starts after everything above exists.
    Leap::Controller controller;

    JUCE_DECLARE_NON_COPYABLE (LeapHandler)
};

} // namespace vimo
