/*
 * Drives the watchdog by hand and checks the warnings it sends out as HM warning messages: a
 * growing trash can, a growing task list and a task that runs too long. Each test makes timers or
 * tasks or advances the manual clock, calls Watch() under the CHAI lock, and then reads the
 * warnings from what the test manager has received. Warnings arrive some time after the check that
 * caused them, so the tests go through SettledWarnings() rather than read at once. The last test
 * makes no check and looks at how Disconnect() ends pending tasks.
 */
#include "CHAITestSupport.h"
#include "TaskTestSupport.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/ICHAI_Timer_NotificationHandler.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace CHAITest;
using namespace TaskTest;

namespace
{
struct NoTimer : CPNS::ICHAI_Timer_NotificationHandler
{
    void OnTimer (CPNS::ICHAI*, CPNS::ITimer*, std::uint64_t) override {}
};

struct TaskWarning
{
    std::uint16_t code;
    std::string text;
};

// The watchdog checked by hand.
class CerbereWatch : public CHAILinkedByHand
{
protected:
    void Watch()
    {
        chai->CHAILock();
        chai->GetCerbere().Watch (0);
        chai->CHAIUnlock();
    }

    // The logs outlive the CHAI, whose shutdown ends the tasks still listed.
    TaskLog& NewLog() { return logs.emplace_back(); }
    LoggingTask* AddTask (TaskLog& log)
    {
        chai->CHAILock();
        auto* task = new LoggingTask (log, taskNow);
        task->Start (nullptr, {}, &chai->GetTaskManager(), nullptr, 0, 0, task);
        chai->CHAIUnlock();
        return task;
    }

    std::vector<TaskWarning> Warnings() const
    {
        std::vector<TaskWarning> found;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                {
                                    if (const auto* w = dynamic_cast<const CPG::CCPMessage_HM_Warning*> (&m))
                                        found.push_back ({w->GetWarningCode(), w->GetText().GetText()});
                                });
        return found;
    }
    // Waits for `count` warnings, then a little more to see that no further one follows.
    std::vector<TaskWarning> SettledWarnings (std::size_t count) const
    {
        // With a count of 0 this wait ends at once, and the 20 ms below are the whole window in
        // which an unwanted warning could show up.
        WaitUntil ([&] { return Warnings().size() >= count; });
        std::this_thread::sleep_for (20ms);
        return Warnings();
    }

    // A deque, because emplace_back leaves references to earlier elements valid. Each task writes
    // to the log it was given, and a vector would move the logs as it grows.
    std::deque<TaskLog> logs;
    std::uint32_t taskNow = 0;
    NoTimer noTimer;
};
} // namespace

TEST_F (CerbereWatch, aRegistryGrowingOnTwelveChecksInARowIsReportedOnceAndARunBrokenStartsAgain)
{
    Watch();
    Watch(); // what was there before is not a growth
    const std::uint32_t start = chai->GetTrashCan().GetCount();
    for (int i = 0; i < 11; ++i)
    {
        chai->CreateTimer (&noTimer);
        Watch();
    }
    EXPECT_TRUE (SettledWarnings (0).empty()) << "eleven growths";
    chai->CreateTimer (&noTimer);
    Watch();
    // The thirteenth growth in a row: it must not add a second warning, and the text must still
    // name start + 12 objects.
    chai->CreateTimer (&noTimer);
    Watch();

    const auto warnings = SettledWarnings (1);
    ASSERT_EQ (warnings.size(), 1u) << "once per run";
    EXPECT_EQ (warnings[0].code, 0x3000);
    EXPECT_EQ (warnings[0].text, "Trashcan seems to be growing out of control (" + std::to_string (start + 12) +
                                     " objects). Please check application source code for missing Release() on "
                                     "hooked object!");

    Watch(); // no growth: the run ends
    for (int i = 0; i < 11; ++i)
    {
        chai->CreateTimer (&noTimer);
        Watch();
    }
    EXPECT_EQ (SettledWarnings (1).size(), 1u);
    chai->CreateTimer (&noTimer);
    Watch();
    EXPECT_EQ (SettledWarnings (2).size(), 2u);
}

TEST_F (CerbereWatch, aTaskListGrowingOnTwelveChecksIsReported)
{
    Watch();
    for (int i = 0; i < 12; ++i)
    {
        AddTask (NewLog());
        Watch();
    }
    const auto warnings = SettledWarnings (1);
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0].code, 0x3001);
    EXPECT_EQ (warnings[0].text, "Task number seems to be growing out of control (12 tasks). Please check "
                                 "application source code for missing Reply to Request!");
}

TEST_F (CerbereWatch, aTaskStartedMoreThanSixtySecondsAgoIsReportedOnEveryCheck)
{
    TaskLog& log = NewLog();
    LoggingTask* task = AddTask (log);
    // The task has to be really sent before its running time is measured, hence the processing
    // pass at the present clock time. From there 60000 ms stay silent, 61000 ms give "61seconds"
    // and 63000 ms give "63seconds".
    task->SendNow();
    chai->CHAILock();
    chai->GetTaskManager().ProcessTasks (clock.NowMs());
    chai->CHAIUnlock();
    ASSERT_EQ (log.sends.size(), 1u);

    clock.AdvanceMs (60000);
    Watch();
    EXPECT_TRUE (SettledWarnings (0).empty()) << "60 s is not yet too long";
    clock.AdvanceMs (1000);
    Watch();
    clock.AdvanceMs (2000);
    Watch();

    // "0x", four hex digits and the closing zero take 7 of the 8 bytes.
    char id[8];
    std::snprintf (id, sizeof id, "0x%04x", (unsigned)task->GetTransactionID());
    const auto warnings = SettledWarnings (2);
    ASSERT_EQ (warnings.size(), 2u);
    EXPECT_EQ (warnings[0].code, 0x3002);
    EXPECT_EQ (warnings[0].text, std::string ("The task LoggingTask (TID:") + id + ") is running for 61seconds. ");
    EXPECT_EQ (warnings[1].text, std::string ("The task LoggingTask (TID:") + id + ") is running for 63seconds. ");
}

TEST_F (CerbereWatch, disconnectingDropsPendingRequestsWithoutTellingTheirHandlers)
{
    TaskLog& first = NewLog();
    TaskLog& second = NewLog();
    LoggingTask* pending = AddTask (first);
    AddTask (second);
    chai->Disconnect();
    EXPECT_EQ (first.failures + second.failures, 0);
    EXPECT_EQ (first.silentEnds + second.silentEnds, 2);
    EXPECT_TRUE (first.destroyed && second.destroyed);
    // The task is destroyed by now, so the pointer serves only as a value to ask about and must
    // not be dereferenced here.
    EXPECT_FALSE (chai->IsAsyncPending (pending));
    EXPECT_FALSE (chai->CancelAsync (pending));
}
