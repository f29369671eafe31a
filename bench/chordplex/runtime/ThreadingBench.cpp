#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/MACMutex.h"
#include "platform/posix/MonotonicClock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
void mutexLockUnlockPair (benchmark::State& state)
{
    CPG::CMACMutex mutex ("bench");
    for (auto _ : state)
    {
        mutex.Lock();
        mutex.Unlock();
    }
}
BENCHMARK (mutexLockUnlockPair);

// Baseline for the figure above: a plain std::mutex.
void stdMutexLockUnlockPair (benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state)
    {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK (stdMutexLockUnlockPair);

void reentrantLockOfAHeldMutex (benchmark::State& state)
{
    CPG::CMACMutex mutex ("bench");
    mutex.Lock();
    for (auto _ : state)
    {
        mutex.Lock();
        mutex.Unlock();
    }
    mutex.Unlock();
}
BENCHMARK (reentrantLockOfAHeldMutex);

// Time from Signal on this thread to the waiter returning from WaitFor on
// another, measured by a ping-pong: one iteration is two signal-to-wake trips.
void eventSignalToWakeUpRoundTrip (benchmark::State& state)
{
    CPG::CMACEvent ping (false, "ping");
    CPG::CMACEvent pong (false, "pong");
    std::atomic<bool> done{false};
    std::thread waiter (
        [&]
        {
            while (! done.load (std::memory_order_relaxed))
                if (ping.WaitFor (100))
                    pong.Signal();
        });

    for (auto _ : state)
    {
        ping.Signal();
        while (! pong.WaitFor (100))
            ping.Signal(); // lost only if the waiter was between passes
    }
    done = true;
    ping.Signal();
    waiter.join();
    // Seconds per single signal-to-wake trip.
    state.counters["per-wake"] = benchmark::Counter (2.0 * static_cast<double> (state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (eventSignalToWakeUpRoundTrip)->UseRealTime();

void eventSignalWithNoWaiter (benchmark::State& state)
{
    CPG::CMACEvent event (false, "bench");
    for (auto _ : state)
        event.Signal();
}
BENCHMARK (eventSignalWithNoWaiter);
} // namespace
