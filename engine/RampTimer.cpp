/*
 * Runs the tick on its own thread, with tick starts at least one interval apart. The flags and the
 * tick count are shared under one mutex, and the condition variable carries wake and stop to the
 * thread.
 */
#include "engine/RampTimer.h"

#include <chrono>

namespace vimo
{

RampTimer::RampTimer (juce::String threadName, int interval, Tick t)
    : juce::Thread (std::move (threadName)), intervalMs (interval), tick (std::move (t))
{
}

RampTimer::~RampTimer()
{
    stop();
}

void RampTimer::start()
{
    if (isThreadRunning())
        return;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = false;
    }
    startThread (juce::Thread::Priority::high);
}

void RampTimer::stop()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    condition.notify_all();
    stopThread (-1);
}

void RampTimer::wake()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        armed = true;
    }
    condition.notify_all();
}

bool RampTimer::isSleeping() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sleeping;
}

std::uint64_t RampTimer::getTickCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return ticks;
}

void RampTimer::run()
{
    using clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds (intervalMs);

    std::unique_lock<std::mutex> lock (mutex);
    auto next = clock::now() + interval;

    while (! stopping)
    {
        if (! armed)
        {
            sleeping = true;
            condition.wait (lock, [this] { return armed || stopping; });
            sleeping = false;
            next = clock::now() + interval;
            continue;
        }

        // Only stop cuts this wait short; a wake merely leaves armed set, so frequent wakes cannot
        // make ticks come faster.
        if (condition.wait_until (lock, next, [this] { return stopping; }))
            break;
        // Counted from now, not from the missed deadline, so a late thread does not run a burst of
        // ticks to catch up.
        next = clock::now() + interval;

        // Cleared before the tick looks: whatever is added from here on
        // calls wake and arms it again, whatever this tick finds.
        armed = false;
        ++ticks;
        lock.unlock();
        const bool more = tick();
        lock.lock();
        // A false result leaves armed alone, because a wake may have set it during the tick.
        if (more)
            armed = true;
    }
}

} // namespace vimo
