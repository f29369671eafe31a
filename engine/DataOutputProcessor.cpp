/*
 * Moves each running ramp from its start value to its target along a curve and hands every step to
 * sendRampValue. startRamp stores a ramp, sends its first step and wakes the timer; the timer then
 * calls tick until the map is empty. The map is guarded by rampLock, while numRamps mirrors its
 * size so that idle callers can skip the lock. Every change to the map must therefore update
 * numRamps before the lock is released.
 */
#include "engine/DataOutputProcessor.h"

#include <chrono>
#include <cmath>

namespace vimo
{

namespace
{
std::int64_t monotonicMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace

DataOutputProcessor::DataOutputProcessor (double lower, double upper)
    : lowerLimit (lower), upperLimit (upper), clock (monotonicMillis), timer ("Output Ramps", tickIntervalMs,
                                                                              [this]
                                                                              {
                                                                                  tick();
                                                                                  // Read after the tick, so the pass that removes the
                                                                                  // last ramp also lets the timer go idle.
                                                                                  return numRamps.load() > 0;
                                                                              })
{
}

DataOutputProcessor::~DataOutputProcessor()
{
    timer.stop();
}

void DataOutputProcessor::start()
{
    timer.start();
}

void DataOutputProcessor::stop()
{
    timer.stop();
}

void DataOutputProcessor::setClock (Clock newClock)
{
    clock = newClock ? std::move (newClock) : Clock (monotonicMillis);
}

double DataOutputProcessor::clampFinite (double value, double lower, double upper) noexcept
{
    // NaN fails both comparisons below and would come out unchanged, so it is caught first;
    // infinities end at a limit.
    if (std::isnan (value))
        return lower;
    return value < lower ? lower : (value > upper ? upper : value);
}

void DataOutputProcessor::tick()
{
    // Most ticks find nothing to do; skip the locks then.
    if (numRamps.load (std::memory_order_acquire) == 0)
        return;
    tickLocked (now());
}

void DataOutputProcessor::tickLocked (std::int64_t time)
{
    bool anyEnded = false;
    {
        const juce::ScopedReadLock sl (rampLock);
        for (const auto& entry : ramps)
        {
            const Ramp& ramp = entry.second;
            double value = ramp.startValue;
            bool force = true;

            if (ramp.startTime <= time)
            {
                // Progress runs from 0 at startTime to 1 at endTime. startRamp admits only
                // startTime < endTime, so the divisor is never zero.
                const double p = 1.0 - double (ramp.endTime - time) / double (ramp.endTime - ramp.startTime);
                // The exponent makes the ramp fast at first and slow at the end: from 100 to 0,
                // halfway through the time, e is about 0.8 and the value about 20.
                const double e = std::pow (std::abs (std::min (1.0, p)), 0.33);
                force = (e == 1.0);
                // The last step lands exactly on the target, whatever the rounding.
                value = force ? ramp.targetValue : ramp.startValue - (ramp.startValue - ramp.targetValue) * e;
            }

            sendRampValue (force, ramp.config, clampFinite (value, lowerLimit, upperLimit));
            // Strictly later than the end, so a ramp is dropped only in a pass that has also sent
            // its target.
            anyEnded = anyEnded || ramp.endTime < time;
        }
    }

    if (anyEnded)
    {
        // Erasing needs the exclusive lock. The end time is tested again because a new ramp for
        // the same gesture may have been stored between the two locks.
        const juce::ScopedWriteLock sl (rampLock);
        for (auto it = ramps.begin(); it != ramps.end();)
            it = it->second.endTime < time ? ramps.erase (it) : std::next (it);
        numRamps.store ((int)ramps.size(), std::memory_order_release);
    }
}

void DataOutputProcessor::startRamp (const Ramp& requested)
{
    Ramp ramp = requested;

    // A slot with nothing sent yet (or a broken value) has no start to ramp
    // from: go straight to the target.
    if (ramp.startValue == unsetValue || ! std::isfinite (ramp.startValue))
        ramp.startValue = ramp.targetValue;

    if (ramp.startValue != ramp.targetValue && ramp.startTime < ramp.endTime)
    {
        {
            const juce::ScopedWriteLock sl (rampLock);
            // Replaces a ramp still running for this gesture, which keeps it to one per gesture.
            ramps[ramp.config.getGestureId()] = ramp;
            numRamps.store ((int)ramps.size(), std::memory_order_release);
            // Steps all ramps, not just the new one. The locks taken inside are allowed because a
            // JUCE read-write lock lets its writing thread enter again.
            tickLocked (now());
        }
        // After the insert, so the timer cannot miss it while going idle.
        timer.wake();
        return;
    }

    sendRampValue (true, ramp.config, clampFinite (ramp.targetValue, lowerLimit, upperLimit));
}

void DataOutputProcessor::cancelRamp (GestureId id)
{
    if (numRamps.load (std::memory_order_acquire) == 0)
        return;

    // Waits for a pass that is still sending, so no step of this ramp follows once the call
    // returns.
    const juce::ScopedWriteLock sl (rampLock);
    ramps.erase (id);
    numRamps.store ((int)ramps.size(), std::memory_order_release);
}

bool DataOutputProcessor::isRamping (GestureId id) const
{
    const juce::ScopedReadLock sl (rampLock);
    return ramps.find (id) != ramps.end();
}

} // namespace vimo
