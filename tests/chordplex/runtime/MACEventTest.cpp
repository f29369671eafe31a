/*
 * Tests the event, the mutex and the timing record that an event carries. A signal is kept until a
 * wait consumes it, and it also starts the event's timing record, which the event's owner has to
 * stop. Time limits are set well apart from the timeouts, so a wake-up can be told from a wait
 * that merely ran out.
 */
#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/MACMutex.h"
#include "chordplex/runtime/TimingStatistics.h"
#include "platform/posix/MonotonicClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using CPG::CMACEvent;
using CPG::CMACMutex;
using CPG::CTimingStatistics;

namespace
{
std::uint64_t nowMs()
{
    return vimo::posix::monotonicMilliseconds();
}
} // namespace

TEST (MACEvent, SignalBeforeWaitIsKeptAndResetByTheWait)
{
    CMACEvent event (false, "test");
    event.Signal();
    event.Signal();

    const auto start = nowMs();
    EXPECT_TRUE (event.WaitFor (250));
    EXPECT_LT (nowMs() - start, 100u);

    // Two signals before one wait give one wake-up.
    const auto second = nowMs();
    EXPECT_FALSE (event.WaitFor (40));
    EXPECT_GE (nowMs() - second, 40u);
    // The count is of signals sent, not of wake-ups: the wait that consumed both leaves it at 2.
    EXPECT_EQ (event.GetCount(), 2u);
}

TEST (MACEvent, TimeOutAlsoResetsAnInitiallySignalledEvent)
{
    CMACEvent event (true, "test");
    // A timeout of 0 polls. The first poll finds the initial signal and uses it up, so the second
    // finds none.
    EXPECT_TRUE (event.WaitFor (0));
    EXPECT_FALSE (event.WaitFor (0));
}

TEST (MACEvent, SignalFromAnotherThreadWakesTheWaiter)
{
    CMACEvent event (false, "test");
    std::thread signaller (
        [&event]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            event.Signal();
        });
    const auto start = nowMs();
    EXPECT_TRUE (event.WaitFor (5000));
    // The bound lies far below the 5000 ms timeout but leaves a loaded machine ample room beyond
    // the 10 ms delay.
    EXPECT_LT (nowMs() - start, 2000u);
    signaller.join();
}

TEST (MACEvent, SignalStartsTheTimingRecordForTheOwnerToStop)
{
    CMACEvent event (false, "test");
    EXPECT_FALSE (event.GetTimingStatistics().IsRunning());
    event.Signal();
    EXPECT_TRUE (event.GetTimingStatistics().IsRunning());
    event.GetTimingStatistics().Stop();
    EXPECT_EQ (event.GetTimingStatistics().GetCount(), 1u);
}

TEST (MACMutex, IsRecursiveAndExcludesOtherThreadsUntilFullyReleased)
{
    CMACMutex mutex ("test");
    ASSERT_TRUE (mutex.Lock());
    ASSERT_TRUE (mutex.Lock());

    std::atomic<bool> acquired{false};
    std::thread other (
        [&]
        {
            mutex.Lock();
            acquired = true;
            mutex.Unlock();
        });

    // Two locks need two unlocks. After this first one the mutex is still held, and the sleep
    // gives the other thread time to get in if it wrongly could.
    mutex.Unlock();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (acquired.load());
    EXPECT_TRUE (mutex.IsHeldByCurrentThread());

    mutex.Unlock();
    other.join();
    EXPECT_TRUE (acquired.load());
    EXPECT_FALSE (mutex.IsHeldByCurrentThread());
}

TEST (MACMutex, UnlockByAThreadThatDoesNotOwnItIsIgnored)
{
    CMACMutex mutex ("test");
    ASSERT_TRUE (mutex.Lock());
    std::thread intruder ([&] { mutex.Unlock(); });
    intruder.join();
    EXPECT_TRUE (mutex.IsHeldByCurrentThread());
    mutex.Unlock();
}

TEST (TimingStatistics, MeanDropsTheExtremesAndNeedsThreeSamples)
{
    struct Case
    {
        std::initializer_list<std::uint64_t> samples;
        std::uint64_t mean, min, max;
    };
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{10, 20}, 0, 10, 20},
        {{10, 20, 60}, 20, 10, 60},
        {{5, 5, 5, 5}, 5, 5, 5},
    };
    for (const auto& c : cases)
    {
        CTimingStatistics stats;
        for (auto sample : c.samples)
            stats.Add (sample);
        // The mean leaves out one smallest and one largest sample: 10, 20, 60 gives (90 - 10 - 60)
        // / 1 = 20. With two samples nothing remains, so the result is 0, while min and max still
        // count them.
        EXPECT_EQ (stats.GetMeanWithoutExtremes(), c.mean);
        EXPECT_EQ (stats.GetMin(), c.min);
        EXPECT_EQ (stats.GetMax(), c.max);
    }
}

TEST (TimingStatistics, StartIsIgnoredWhileRunningAndStopWithoutStartAddsNothing)
{
    CTimingStatistics stats;
    stats.Stop();
    EXPECT_EQ (stats.GetCount(), 0u);
    stats.Start();
    stats.Start();
    stats.Stop();
    stats.Stop();
    EXPECT_EQ (stats.GetCount(), 1u);
    stats.Reset();
    EXPECT_EQ (stats.GetCount(), 0u);
    EXPECT_EQ (stats.GetTotal(), 0u);
}
