#pragma once

#include "engine/GestureConfig.h"
#include "engine/GestureId.h"
#include "engine/RampTimer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>

namespace vimo
{

// Runs the decay ramps of one output port: at most one ramp per gesture,
// advanced every 3 ms while any exists, every step handed to the port's
// sendRampValue. With no ramp the timer thread sleeps until the next one.
//
// Lock order: the ramp lock, then whatever sendRampValue takes. Neither a tick
// nor startRamp holds the application's document lock: a port that reads the
// document in sendRampValue takes it there and nothing else while it holds
// it, so a writer waiting for it never waits on a thread that waits for
// another lock.
class DataOutputProcessor
{
public:
    struct Ramp
    {
        GestureConfig config;
        double startValue = 0.0;
        std::int64_t startTime = 0; // clock milliseconds
        double targetValue = 0.0;
        std::int64_t endTime = 0;
    };

    // Milliseconds of a monotonic clock; tests inject their own.
    using Clock = std::function<std::int64_t()>;

    // The per-slot tables of the ports mark "no value yet" with this.
    static constexpr double unsetValue = std::numeric_limits<double>::min();

    static constexpr int tickIntervalMs = 3;

    // The port's constructor; the timer is not running yet.
    DataOutputProcessor (double lowerLimit, double upperLimit);
    // The port stops the timer in its own destructor, before this runs;
    // remaining ramps are dropped unsent.
    virtual ~DataOutputProcessor();

    // The thread that owns the port (message thread), never the timer's own.
    // start runs the timer thread, stop ends it and waits for a running tick.
    void start();
    void stop();

    // "Gesture Handler" thread (message thread for a changed active set);
    // takes the ramp lock exclusively; the first step is sent before it
    // returns and the timer is woken for the rest. Must not be called while
    // holding a port's value lock or the document lock.
    void startRamp (const Ramp& ramp);

    // "Gesture Handler" thread; takes the ramp lock exclusively.
    void cancelRamp (GestureId id);

    // Any thread; takes the ramp lock shared.
    bool isRamping (GestureId id) const;

    // One pass over the ramps, as the timer runs it; tests step it by hand.
    // Takes the ramp lock.
    void tick();

    // Any thread. The timer, for tests and tools that watch it sleep.
    const RampTimer& getTimer() const noexcept { return timer; }

    // Any thread, no lock.
    std::int64_t now() const { return clock(); }

    // Before the timer starts or any value flows; tests only.
    void setClock (Clock newClock);

    // Any thread, no lock.
    double getLowerLimit() const noexcept { return lowerLimit; }
    double getUpperLimit() const noexcept { return upperLimit; }

    // Any thread, no lock. A finite value inside the limits; NaN goes to the
    // lower limit.
    static double clampFinite (double value, double lower, double upper) noexcept;

protected:
    // Called with the ramp lock held (shared or exclusive), never the document
    // lock. force marks a ramp's final step and values sent without a ramp;
    // ports bypass their decimation for them.
    virtual void sendRampValue (bool force, const GestureConfig& config, double value) = 0;

private:
    void tickLocked (std::int64_t time);

    const double lowerLimit;
    const double upperLimit;
    Clock clock;

    juce::ReadWriteLock rampLock;
    std::map<GestureId, Ramp> ramps;
    std::atomic<int> numRamps{0};

    RampTimer timer;

    JUCE_DECLARE_NON_COPYABLE (DataOutputProcessor)
};

} // namespace vimo
