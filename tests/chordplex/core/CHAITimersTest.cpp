/*
 * Checks timing in the core on a clock that moves only when a test moves it, so the expected
 * counts and times are exact. The fixture stops the CHAI's own thread and its tests drive
 * scheduler passes by stepping that clock, then read handler counts, the wait the thread would use
 * and the run counts of the periodic phases. Global timer edges are checked by ticking the list
 * directly with chosen times. The clock filter is fed samples on its own first, then through a
 * manager and a live connection, where the CHAI's thread keeps running and results have to be
 * waited for.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/GlobalClockFilter.h"
#include "chordplex/core/GlobalTimerList.h"
#include "chordplex/core/ICHAI_GlobalTimer_NotificationHandler.h"
#include "chordplex/core/ICHAI_Timer_NotificationHandler.h"
#include "chordplex/core/ITimer.h"
#include "chordplex/core/Timer.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CHAITest;
using CPCHAI::CCerbere;
using CPCHAI::CGlobalClockFilter;
using CPCHAI::CGlobalTimerList;
using Bits = CPNS::ICHAI_GlobalTimer_NotificationHandler;

namespace
{
// A plain int is enough because the fixture has stopped the CHAI's thread, so the callbacks come
// on the test's own thread during a step.
struct TimerCounter : CPNS::ICHAI_Timer_NotificationHandler
{
    void OnTimer (CPNS::ICHAI*, CPNS::ITimer*, std::uint64_t) override { ++fired; }
    int fired = 0;
};

struct EdgeRecorder : CPNS::ICHAI_GlobalTimer_NotificationHandler
{
    void OnGlobalTimer (CPNS::ICHAI*, std::uint64_t time, std::uint16_t changed) override
    {
        calls.push_back ({time, changed});
    }
    // The tick's time and the changed bits as this handler was given them, in call order.
    std::vector<std::pair<std::uint64_t, std::uint16_t>> calls;
};

// A CHAI stepped by hand; its own thread is stopped so that every pass is the test's.
class CHAITimers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chai = CPCHAI::CComputerCHAI::Create (TestOptions (1, clock));
        ASSERT_NE (chai, nullptr);
        // The order matters: with the thread stopped first, the pass below runs on the test's
        // thread and nothing else moves the scheduler between steps.
        chai->GetThread().Stop();
        chai->OnIdle();
    }
    void TearDown() override { chai->Shutdown(); }

    void StepMs (std::uint64_t ms) { Step (*chai, clock, ms); }

    ManualClock clock;
    CPCHAI::CComputerCHAI* chai = nullptr;
};
} // namespace

TEST_F (CHAITimers, aOneShotTimerFiresOnceAtItsTimeAndARepeatingOneUntilStopped)
{
    TimerCounter once, again;
    CPNS::ITimer* oneShot = chai->CreateTimer (&once);
    CPNS::ITimer* repeating = chai->CreateTimer (&again);
    ASSERT_NE (oneShot, nullptr);
    oneShot->StartTimer (30, true);
    repeating->StartTimer (30, false);

    // Both timers start at the same clock reading, so 29 ms is one short of their period and the
    // next millisecond is due for both.
    StepMs (29);
    EXPECT_EQ (once.fired, 0);
    StepMs (1);
    EXPECT_EQ (once.fired, 1);
    EXPECT_EQ (again.fired, 1);
    EXPECT_FALSE (oneShot->IsRunning());
    EXPECT_TRUE (repeating->IsRunning());

    // Four more periods bring the repeating timer from 1 to 5, while the one-shot stays at 1.
    for (int i = 0; i < 4; ++i)
        StepMs (30);
    EXPECT_EQ (once.fired, 1);
    EXPECT_EQ (again.fired, 5);

    repeating->StopTimer();
    StepMs (30);
    EXPECT_EQ (again.fired, 5);
    EXPECT_TRUE (chai->ReleaseTimer (oneShot));
    EXPECT_FALSE (chai->ReleaseTimer (oneShot)) << "no longer listed";
}

TEST_F (CHAITimers, tempoTimersTakeTheirPeriodFromTheBeatAndRefuseNoTempo)
{
    TimerCounter beats;
    CPNS::ITimer* timer = chai->CreateTimer (&beats);
    ASSERT_NE (timer, nullptr);
    EXPECT_FALSE (timer->StartTimerBPM (0, false));
    EXPECT_FALSE (timer->IsRunning());

    // A minute has 60000000 microseconds, so 120 beats give a period of 60000000 / 120 = 500000.
    // The 40 steps of 50 ms then cover 2000 ms, which is four beats.
    EXPECT_TRUE (timer->StartTimerBPM (120, false));
    EXPECT_EQ (dynamic_cast<CPCHAI::CTimer*> (timer)->GetPeriod(), 500000u);
    for (int i = 0; i < 40; ++i)
        StepMs (50);
    EXPECT_EQ (beats.fired, 4);
}

TEST_F (CHAITimers, theSchedulerWaitsForTheNextTimerOrAtMost50ms)
{
    StepMs (100);
    EXPECT_EQ (chai->GetThread().GetPeriod(), 50u);

    TimerCounter counter;
    CPNS::ITimer* timer = chai->CreateTimer (&counter);
    timer->StartTimer (7, true);
    // The clock has not moved; this pass is there to work out the wait again with the new timer in
    // it. 7 ms is under the 50 ms cap, so it becomes the thread's period.
    chai->OnIdle();
    EXPECT_EQ (chai->GetThread().GetPeriod(), 7u);
}

TEST_F (CHAITimers, periodicStepsRunOnlyOnceMoreThanTheirIntervalHasPassed)
{
    // A 1 ms timer makes every millisecond a scheduler run.
    TimerCounter counter;
    chai->CreateTimer (&counter)->StartTimer (1, false);
    const struct
    {
        CCerbere::Phase phase;
        // The first whole millisecond past the step's limit: a limit of 20 ms that has to be
        // exceeded gives 21, because the clock moves in steps of 1 ms.
        std::uint64_t interval;
    } rows[] = {{CCerbere::kPendingChanges, 21},    {CCerbere::kDeviceManagerTick, 101},
                {CCerbere::kFlowControlStall, 101}, {CCerbere::kSecondStep, 1001},
                {CCerbere::kWatchdog, 2001},        {CCerbere::kSupervision, 2001}};
    for (const auto& row : rows)
    {
        CPG::CTimingStatistics& record = chai->GetCerbere().GetPhaseRecord (row.phase);
        auto millisecondsToNextRun = [&]
        {
            const std::uint32_t start = record.GetCount();
            std::uint64_t waited = 0;
            // The cap lies above the longest interval, 2001, so a step that never runs ends the
            // wait and fails the comparison with 3000 instead of hanging the test.
            while (record.GetCount() == start && waited < 3000)
            {
                StepMs (1);
                ++waited;
            }
            return waited;
        };
        millisecondsToNextRun(); // lines up on a run of the step
        EXPECT_EQ (millisecondsToNextRun(), row.interval) << row.phase;
    }
}

TEST_F (CHAITimers, globalTimerEdgesFollowTheSynchronizedClocksPhases)
{
    bool firstHalf = false;
    // The shorter phases repeat inside the longer ones: 1000001 is just past a full second, so the
    // quarter and half second bits are clear again. 6000001 lies in the second quarter of the 20 s
    // window, just after an even second. At 19999999 all five bits are set.
    const struct
    {
        std::uint64_t inWindow;
        std::uint16_t phase;
    } phases[] = {
        {0, 0},
        {250001, Bits::kQuarterSecond},
        {500001, Bits::kHalfSecond},
        {1000001, Bits::kSecond},
        {6000001, Bits::kWindowQuarterLow},
        {10000001, Bits::kWindowQuarterHigh},
        {19999999, 0x1F},
    };
    for (const auto& row : phases)
        EXPECT_EQ (CGlobalTimerList::PhaseOf (row.inWindow, firstHalf), row.phase) << row.inWindow;

    EdgeRecorder all, seconds;
    chai->RegisterGlobalTimer (0xFFFF, &all);
    chai->RegisterGlobalTimer (Bits::kWholeSecondEdge, &seconds);
    CGlobalTimerList& list = chai->GetGlobalTimerList();
    chai->CHAILock();
    // Puts the list at the last microsecond of a window. What this tells the first recorder is
    // dropped; the second is not cleared, so its single call below also shows that this tick
    // brought it no whole-second edge.
    list.Tick (19999999);
    all.calls.clear();
    // The window wraps to 1 microsecond: the phase goes from 0x1F to 0, so all five bits changed
    // and a whole second was passed. At 20500001 just the half-second bit turns on, giving 0x02
    // with the half-second edge.
    list.Tick (20000001);
    list.Tick (20000002); // no edge: nobody is told
    list.Tick (20500001);
    chai->CHAIUnlock();

    ASSERT_EQ (all.calls.size(), 2u);
    EXPECT_EQ (all.calls[0], std::make_pair (std::uint64_t{20000001}, std::uint16_t{0x1F | Bits::kWholeSecondEdge}));
    EXPECT_EQ (all.calls[1], std::make_pair (std::uint64_t{20500001}, std::uint16_t{0x02 | Bits::kHalfSecondEdge}));
    ASSERT_EQ (seconds.calls.size(), 1u);
    // The handler sees only the bits its mask asked for, although the same tick changed five more.
    EXPECT_EQ (seconds.calls[0].second, Bits::kWholeSecondEdge);

    // Registering again changes the mask only.
    chai->RegisterGlobalTimer (Bits::kHalfSecondEdge, &seconds);
    EXPECT_EQ (list.GetCount(), 2u);
}

TEST (GlobalClockFilter, averagesTheOffsetsAndNeverGoesBackUntilAReset)
{
    ManualClock clock (1000000);
    CGlobalClockFilter filter (clock);
    EXPECT_TRUE (filter.IsReset());

    // The first sample of a new average follows a restart: offsets 100..400 average 250.
    for (std::uint64_t offset : {100, 200, 300, 400})
        filter.AddSample (clock.GetMicroseconds() + offset, 7, false, false);
    EXPECT_FALSE (filter.IsReset());
    EXPECT_EQ (filter.GetOffset(), 250);
    EXPECT_EQ (filter.GetSynchronizedTime(), clock.GetMicroseconds() + 250);

    std::int64_t sum = 1000;
    for (int i = 4; i < 32; ++i)
    {
        filter.AddSample (clock.GetMicroseconds() + 1000 + i, 7, false, false);
        sum += 1000 + i;
    }
    // Takes the starting 1000 out and puts the first four offsets back, so the total is 28490 +
    // 1000 = 29490 over 32 samples. The shift divides by 32 and drops the fraction, which leaves
    // 921.
    sum = sum - 1000 + 100 + 200 + 300 + 400;
    EXPECT_EQ (filter.GetOffset(), sum >> 5);

    // Offsets 10 ms lower: the time holds until the local clock catches up.
    const std::uint64_t before = filter.GetSynchronizedTime();
    // The time last given is 1000000 + 921. An offset of -10000 alone would put it at 990000, and
    // at 995000 after the first advance, so the earlier value is held; 20000 more would give
    // 1015000, which is past it.
    for (int i = 0; i < 32; ++i)
        filter.AddSample (clock.GetMicroseconds() - 10000, 7, false, false);
    EXPECT_EQ (filter.GetSynchronizedTime(), before);
    clock.AdvanceUs (5000);
    EXPECT_EQ (filter.GetSynchronizedTime(), before);
    clock.AdvanceUs (20000);
    EXPECT_GT (filter.GetSynchronizedTime(), before);

    // A reset starts again with itself, floor cleared: the time may go back once.
    const std::uint64_t high = filter.GetSynchronizedTime();
    filter.AddSample (clock.GetMicroseconds() - 50000, 8, false, true);
    // One sample sets the whole average; nothing of the earlier offsets is left in it.
    EXPECT_EQ (filter.GetOffset(), -50000);
    EXPECT_LT (filter.GetSynchronizedTime(), high);

    // A restart acts on the next sample.
    filter.AddSample (clock.GetMicroseconds() + 10, 9, true, false);
    EXPECT_TRUE (filter.IsReset());
    filter.AddSample (clock.GetMicroseconds() + 20, 9, false, false);
    // 20 and not 15: the sample that carried the restart is not averaged with the one after it.
    EXPECT_EQ (filter.GetOffset(), 20);
}

TEST (GlobalClockFilter, samplesFromTheManagerReachTheCHAIsSynchronizedTime)
{
    ManualClock clock;
    CPMGR::CTestNetworkManager manager;
    ASSERT_TRUE (manager.Start());
    CPMGR::CLocalManagerScript script (manager);
    CPCHAI::CComputerCHAI* chai = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
    ASSERT_NE (chai, nullptr);
    // Made last, so it is destroyed before the script, the manager and the clock that the CHAI
    // works with.
    ShutdownGuard guard{chai};
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (manager.WaitForAccepted (1, kPatience));

    const std::uint64_t local = clock.GetMicroseconds();
    ASSERT_TRUE (script.SendGlobalSynchronizedClock (local + 5000000, 0, 1, false, false));
    // The sample crosses the connection and is taken in outside this thread, so the test waits for
    // the filter to leave its reset state. The clock stands still meanwhile, which makes the exact
    // comparison below possible.
    ASSERT_TRUE (WaitUntil ([&] { return ! chai->IsGlobalClockReset(); }));
    EXPECT_EQ (chai->GetSynchronizedTime(), local + 5000000);

    std::uint64_t last = chai->GetSynchronizedTime();
    for (std::uint64_t back : {1000, 2000, 3000})
    {
        // Each sample pulls the average down by more than the 100 microseconds the clock gains, so
        // without the floor the time would step back. Nothing waits for the sample to arrive: the
        // comparison has to hold both before and after it is taken in.
        ASSERT_TRUE (script.SendGlobalSynchronizedClock (clock.GetMicroseconds() + 5000000 - back, 0, 1, false, false));
        clock.AdvanceUs (100);
        const std::uint64_t now = chai->GetSynchronizedTime();
        EXPECT_GE (now, last);
        last = now;
    }
}
