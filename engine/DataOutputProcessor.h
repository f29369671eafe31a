#pragma once

#include "engine/GestureConfig.h"
#include "engine/GestureId.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>

namespace vimo
{

// Runs the decay ramps of one output port: at most one ramp per gesture,
// advanced on a 3 ms timer, every step handed to the port's sendRampValue.
//
// Lock order: the application's document lock, then the ramp lock. A tick and
// startRamp enter the document lock for reading before the ramp lock, so a
// port may read the document from sendRampValue while a writer waits for the
// document lock without any thread ending up waiting for the other.
class DataOutputProcessor : public juce::HighResolutionTimer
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
    ~DataOutputProcessor() override;

    // Timer thread; takes the document lock for reading, then the ramp lock.
    void hiResTimerCallback() override;

    // Any thread but the timer's own. start begins the 3 ms timer, stop ends it
    // and waits for a running tick.
    void start();
    void stop();

    // "Gesture Handler" thread; takes the document lock for reading, then the
    // ramp lock exclusively; the first step is sent before it returns. Must not
    // be called while holding a port's value lock.
    void startRamp (const Ramp& ramp);

    // "Gesture Handler" thread; takes the ramp lock exclusively.
    void cancelRamp (GestureId id);

    // Any thread; takes the ramp lock shared.
    bool isRamping (GestureId id) const;

    // One pass over the ramps, as the timer runs it; tests step it by hand.
    // Takes the document lock for reading, then the ramp lock.
    void tick();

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
    // Called with the ramp lock held (shared or exclusive) and the document
    // lock held for reading. force marks a ramp's final step and values sent
    // without a ramp; ports bypass their decimation for them.
    virtual void sendRampValue (bool force, const GestureConfig& config, double value) = 0;

private:
    void tickLocked (std::int64_t time);

    const double lowerLimit;
    const double upperLimit;
    Clock clock;

    juce::ReadWriteLock rampLock;
    std::map<GestureId, Ramp> ramps;
    std::atomic<int> numRamps{0};

    JUCE_DECLARE_NON_COPYABLE (DataOutputProcessor)
};

} // namespace vimo
