#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vimo
{

// The thread that advances a port's ramps. It ticks at a fixed interval only
// while the tick says there is more to do, and otherwise waits without a
// deadline until wake is called, so an idle port costs no wake-ups. The
// thread never stops itself: it runs from start to stop, so a ramp added while
// it is about to go idle is still ticked (wake after adding always re-arms it,
// whatever the thread is doing at that moment).
class RampTimer : private juce::Thread
{
public:
    // Timer thread; returns whether another tick is needed.
    using Tick = std::function<bool()>;

    RampTimer (juce::String threadName, int intervalMs, Tick tick);
    // Stops the thread; must not run on it.
    ~RampTimer() override;

    // Message thread (or the one thread that owns the timer), never the
    // timer's own. start runs the thread; stop ends it and waits for a
    // running tick. Both may be called again in any order.
    void start();
    void stop();

    // Any thread but the timer's own; takes the timer's mutex briefly. The
    // next tick comes one interval later, also when the thread is stopped
    // (it then comes once the thread starts).
    void wake();

    // Any thread. Whether the thread waits with no deadline (tests).
    bool isSleeping() const;

    // Any thread. Ticks run since construction (tests and tools).
    std::uint64_t getTickCount() const;

private:
    void run() override;

    const int intervalMs;
    const Tick tick;

    mutable std::mutex mutex;
    std::condition_variable condition;
    bool armed = false;
    bool stopping = false;
    bool sleeping = false;
    std::uint64_t ticks = 0;

    JUCE_DECLARE_NON_COPYABLE (RampTimer)
};

} // namespace vimo
