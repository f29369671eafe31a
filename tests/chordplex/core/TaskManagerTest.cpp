/*
 * Runs a CTaskManager on a clock that moves only when the test moves it, and checks resends,
 * time-outs, transaction ids, cancelling and the moment a task is destroyed. StartTask creates a
 * task that reports to a TaskLog, Pass runs the manager once at the present time, and RunFor steps
 * the clock with one pass per millisecond. Tasks and manager read the same clock, so logged times
 * can be compared to the millisecond. Replies go straight into DispatchReply with an id taken from
 * the log, so a pass has to send the request first.
 */
#include "TaskTestSupport.h"

#include "chordplex/runtime/Endpoint.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>

using namespace TaskTest;

namespace
{
class TaskManagerTest : public ::testing::Test
{
protected:
    // Tasks still pending when a test ends are cancelled by the manager's
    // destructor, after the test's own locals are gone: their logs live here.
    TaskLog& Log() { return logs.emplace_back(); }
    // The test never deletes the returned task: the manager destroys it once it has ended, and the
    // pointer must not be followed after that. A timeoutMs of 0 means no time-out, and now = false
    // leaves the first send to the manager's own delay.
    LoggingTask* StartTask (TaskLog& log, std::uint32_t timeoutMs, std::uint32_t retries, bool now = true,
                            const CPNS::DeviceID& target = {}, std::uint16_t type = 0x2003)
    {
        auto* task = new LoggingTask (log, clock.nowMs, type);
        task->Start (nullptr, target, &tasks, &log, timeoutMs, retries, task);
        if (now)
            task->SendNow();
        return task;
    }
    // One pass per millisecond, as a busy CHAI thread would tick.
    void RunFor (std::uint32_t ms)
    {
        for (std::uint32_t i = 0; i < ms; ++i)
        {
            // Time moves before the pass, so RunFor never runs a pass at the present time. Tests
            // that need the first send at the starting time call Pass beforehand.
            ++clock.nowMs;
            tasks.ProcessTasks (clock.nowMs);
        }
    }
    void Pass() { tasks.ProcessTasks (clock.nowMs); }
    static CPG::CCPMessage_Generic_Reply_Request Reply (std::uint16_t id,
                                                        std::uint32_t code = LoggingTask::kExpectedCode)
    {
        return CPG::CCPMessage_Generic_Reply_Request (code, id, {});
    }

    // A deque keeps earlier elements in place when emplace_back adds one. Tasks hold references to
    // their logs, which a growing vector would leave dangling.
    std::deque<TaskLog> logs; // before the manager, so it outlives it
    StepClock clock;
    CountingHandler handler;
    // Declared last and so destroyed first, while the handler, the clock and the logs that ending
    // tasks still use exist.
    CPG::CTaskManager tasks{handler, clock};
};
} // namespace

TEST_F (TaskManagerTest, resendsDoubleTheirTimeOutWithAFreshIdAndTheLastOneFailsOnce)
{
    struct Row
    {
        std::uint32_t timeoutMs;
        std::uint32_t retries;
        std::vector<std::uint32_t> sendsAfterFirst; // with the tick's one millisecond of lateness per try
        std::uint32_t failureAfterFirst;
    };
    // Each wait doubles and is noticed one millisecond late. For 2000 ms the resends come at 2001,
    // then 2001 + 4001 = 6002, 6002 + 8001 = 14003 and 14003 + 16001 = 30004; the last wait of
    // 32001 ends in the failure at 62005.
    const Row rows[] = {
        {2000, 4, {0, 2001, 6002, 14003, 30004}, 62005}, // the four-retry tasks
        {2000, 2, {0, 2001, 6002}, 14003},               // device information
        {500, 1, {0, 501}, 1502},                        // a signal query
    };
    for (const Row& row : rows)
    {
        TaskLog& log = Log();
        StartTask (log, row.timeoutMs, row.retries);
        Pass();
        ASSERT_EQ (log.sends.size(), 1u);
        // The clock runs on from row to row, so times are taken relative to this row's first send.
        const std::uint32_t first = log.sends[0].atMs;
        // Stops one millisecond short, so the next step pins the failure to its exact time.
        RunFor (row.failureAfterFirst - 1);
        EXPECT_EQ (log.failures, 0) << row.timeoutMs;
        RunFor (1);
        EXPECT_EQ (log.failures, 1) << row.timeoutMs;

        std::vector<std::uint32_t> at;
        std::set<std::uint16_t> ids;
        for (const auto& send : log.sends)
        {
            at.push_back (send.atMs - first);
            ids.insert (send.id);
        }
        EXPECT_EQ (at, row.sendsAfterFirst);
        EXPECT_EQ (ids.size(), row.sendsAfterFirst.size()) << "every resend has its own transaction id";
        EXPECT_EQ (ids.count (0), 0u);

        // A long idle stretch shows that the failure is not repeated and that the ended task has
        // left the manager.
        RunFor (100000);
        EXPECT_EQ (log.failures, 1);
        EXPECT_TRUE (log.destroyed);
        EXPECT_EQ (tasks.GetTaskCount(), 0u);
    }
}

TEST_F (TaskManagerTest, aLateReplyToAnEarlierSendIsNotTakenAndTheCurrentOneIsTakenOnce)
{
    TaskLog& log = Log();
    StartTask (log, 2000, 4);
    Pass();
    // 2001 ms is just enough for the first resend, which gives the task a new id. A reply to the
    // first id then finds no task.
    RunFor (2001);
    ASSERT_EQ (log.sends.size(), 2u);

    EXPECT_FALSE (tasks.DispatchReply (Reply (log.sends[0].id)));
    EXPECT_TRUE (tasks.DispatchReply (Reply (log.sends[1].id)));
    EXPECT_FALSE (tasks.DispatchReply (Reply (log.sends[1].id))) << "a done task takes nothing more";
    EXPECT_EQ (log.replies, 1);
    RunFor (100000);
    EXPECT_EQ (log.failures, 0) << "no failure after the reply that completed it";
    EXPECT_EQ (log.sends.size(), 2u);
}

TEST_F (TaskManagerTest, aReplyOfTheWrongKindOrAfterACancelGivesExactlyOneFailure)
{
    TaskLog &wrongKind = Log(), &cancelled = Log();
    // The two failures are counted on different paths: a wrong code in OnTaskReply, the cancel in
    // OnTaskCancel.
    StartTask (wrongKind, 2000, 4);
    LoggingTask* second = StartTask (cancelled, 2000, 4);
    Pass();
    EXPECT_FALSE (tasks.DispatchReply (Reply (wrongKind.sends[0].id, 0x999)));
    EXPECT_TRUE (tasks.CancelTask (second));
    // Cancelling again must not add a second failure. The pointer can still be used because no
    // pass has run since the first cancel.
    second->Cancel();
    EXPECT_FALSE (tasks.DispatchReply (Reply (cancelled.sends[0].id)));
    RunFor (100000);
    EXPECT_EQ (wrongKind.failures, 1);
    EXPECT_EQ (cancelled.failures, 1);
    EXPECT_EQ (cancelled.replies, 0);
}

TEST_F (TaskManagerTest, aReplyWhoseIdBelongsToAServedTaskIsNotTaken)
{
    TaskLog& log = Log();
    // Both the id and the code of the reply will match, so the refusal depends on the type 0x3101
    // in place of the default 0x2003.
    StartTask (log, 2000, 0, true, {}, 0x3101);
    Pass();
    EXPECT_FALSE (tasks.DispatchReply (Reply (log.sends[0].id)));
    EXPECT_EQ (log.replies, 0);
}

TEST_F (TaskManagerTest, theFirstSendWaitsFiftyMillisecondsUnlessSentNow)
{
    TaskLog &held = Log(), &now = Log();
    StartTask (held, 2000, 4, false);
    StartTask (now, 2000, 4, true);
    // Two tasks were started but processing was requested once; SendNow is what sets them apart.
    EXPECT_EQ (handler.wakeUps, 1);
    Pass();
    EXPECT_EQ (now.sends.size(), 1u);
    EXPECT_EQ (held.sends.size(), 0u);
    // After exactly 50 ms the task is still held; the send comes in the pass at 51 ms.
    RunFor (50);
    EXPECT_EQ (held.sends.size(), 0u);
    RunFor (1);
    EXPECT_EQ (held.sends.size(), 1u);
}

TEST_F (TaskManagerTest, aRefusedSendFailsAtOnceWithoutRetry)
{
    TaskLog& log = Log();
    // Setting the flag after SendNow is early enough, since the request goes out in the following
    // pass and not inside SendNow.
    StartTask (log, 2000, 4)->refuseSends = true;
    Pass();
    EXPECT_EQ (log.failures, 1);
    RunFor (100000);
    EXPECT_EQ (log.sends.size(), 1u);
    EXPECT_EQ (log.failures, 1);
}

TEST_F (TaskManagerTest, withoutATimeOutATaskWaitsUntilAllTasksAreDroppedAndNobodyIsTold)
{
    TaskLog& log = Log();
    LoggingTask* task = StartTask (log, 0, 2);
    RunFor (200000);
    EXPECT_TRUE (tasks.IsAsyncPending (task));
    EXPECT_EQ (log.sends.size(), 1u);

    // Outside a pass the tasks are destroyed within this call, so the checks below need no further
    // Pass. The end is reported with notify false, hence a silent end and no failure.
    tasks.CancelAllTasks();
    EXPECT_EQ (log.failures, 0);
    EXPECT_EQ (log.silentEnds, 1);
    EXPECT_TRUE (log.destroyed);
    EXPECT_EQ (tasks.GetTaskCount(), 0u);
}

TEST_F (TaskManagerTest, transactionIdsWrapToOneAndSkipZeroAndIdsStillHeld)
{
    TaskLog &held = Log(), &cycling = Log();
    LoggingTask* keeper = StartTask (held, 0, 0);
    LoggingTask* cycler = StartTask (cycling, 0, 0);
    // Ids are handed out before any pass has run, starting at 1.
    ASSERT_EQ (keeper->GetTransactionID(), 1);
    ASSERT_EQ (cycler->GetTransactionID(), 2);
    std::uint16_t previous = cycler->GetTransactionID();
    bool wrapped = false;
    // 0x10010 rounds are more than the 0xFFFF nonzero ids, so the counter must come round at least
    // once.
    for (int i = 0; i < 0x10010; ++i)
    {
        tasks.AssignTransactionID (cycler);
        const std::uint16_t id = cycler->GetTransactionID();
        ASSERT_NE (id, 0);
        ASSERT_NE (id, 1) << "held by the keeper";
        // The id may drop only at the wrap, from 0xFFFF to 2, because 0 is skipped and 1 is taken.
        if (id < previous)
        {
            EXPECT_EQ (previous, 0xFFFF);
            EXPECT_EQ (id, 2);
            wrapped = true;
        }
        previous = id;
    }
    EXPECT_TRUE (wrapped);

    // The counter comes round to the keeper's own id just as the keeper resends: it still gets a new one.
    while (cycler->GetTransactionID() != 0xFFFF)
        tasks.AssignTransactionID (cycler);
    // 2 is free at this point because the cycler has moved on to 0xFFFF.
    ASSERT_EQ (tasks.PeekNextTransactionID(), 1);
    tasks.AssignTransactionID (keeper);
    EXPECT_EQ (keeper->GetTransactionID(), 2);
}

TEST_F (TaskManagerTest, aFinishedTaskStillHeldSurvivesThePassAndGoesOnALaterOne)
{
    TaskLog& log = Log();
    StartTask (log, 2000, 4);
    Pass();
    // The lookup returns the task with a reference that the caller must give back. Until
    // ReleaseReference is called, a pass leaves the completed task in place.
    CPG::CBaseTask* held = tasks.FindByTransactionID (log.sends[0].id);
    ASSERT_NE (held, nullptr);
    held->Complete();
    Pass();
    EXPECT_FALSE (log.destroyed);
    held->ReleaseReference();
    Pass();
    EXPECT_TRUE (log.destroyed);
}

TEST_F (TaskManagerTest, aStaleHandleCancelsNothingEvenWhenANewTaskTakesItsPlace)
{
    TaskLog& first = Log();
    LoggingTask* stale = StartTask (first, 2000, 4);
    Pass();
    ASSERT_TRUE (tasks.DispatchReply (Reply (first.sends[0].id)));
    Pass();
    // From here on stale points to a destroyed task and serves only as a handle value.
    ASSERT_TRUE (first.destroyed);

    // Tasks of the same size, started one after another, as a busy application would.
    std::vector<TaskLog*> freshLogs;
    for (int i = 0; i < 64; ++i)
    {
        freshLogs.push_back (&Log());
        LoggingTask* fresh = StartTask (*freshLogs.back(), 2000, 4);
        // If a new task got the old address, the old handle would name it, and the cancel below
        // would hit the wrong request.
        EXPECT_NE (static_cast<CPNS::IAsync*> (fresh), static_cast<CPNS::IAsync*> (stale));
    }
    EXPECT_FALSE (tasks.IsAsyncPending (stale));
    EXPECT_FALSE (tasks.CancelAsync (stale));
    for (const TaskLog* log : freshLogs)
        EXPECT_EQ (log->failures, 0);
    EXPECT_EQ (tasks.GetTaskCount(), 64u);
}

TEST_F (TaskManagerTest, aDeviceGoingAwayCancelsTheTasksAimedAtItsRootOnly)
{
    // The module task differs from this id only in the last field and is cancelled with it. The
    // one with 8 in the third field is another device and stays, as does the task without a
    // target.
    const CPNS::DeviceID lost (0x20, 3, 7, 0);
    TaskLog &module = Log(), &root = Log(), &other = Log(), &untargeted = Log();
    StartTask (module, 2000, 4, true, CPNS::DeviceID (0x20, 3, 7, 2));
    StartTask (root, 2000, 4, true, lost);
    StartTask (other, 2000, 4, true, CPNS::DeviceID (0x20, 3, 8, 0));
    StartTask (untargeted, 2000, 4, true);
    tasks.CancelTasksForDevice (CPNS::Endpoint (lost, 4));
    EXPECT_EQ (module.failures, 1);
    EXPECT_EQ (root.failures, 1);
    EXPECT_EQ (other.failures, 0);
    EXPECT_EQ (untargeted.failures, 0);
    EXPECT_EQ (tasks.GetMaxTaskCount(), 4u);
}

namespace
{
// A caller that drops every request from inside a failure notice, as one that disconnects would.
class DroppingTask : public LoggingTask
{
public:
    using LoggingTask::LoggingTask;

    // Any reply ends it as a failure, told inside the dispatch.
    bool OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request&) override
    {
        Cancel();
        return false;
    }

protected:
    // The base class logs the end before everything is dropped. CancelAllTasks ends tasks with
    // notify false, so the check on notify keeps the drop from starting itself again.
    void OnTaskCancel (bool notify) override
    {
        LoggingTask::OnTaskCancel (notify);
        if (notify)
            GetTaskManager()->CancelAllTasks();
    }
};
} // namespace

TEST_F (TaskManagerTest, droppingEveryTaskFromInsideANoticeLeavesThePassAndTheDispatchStanding)
{
    TaskLog &dropping = Log(), &neighbour = Log(), &replied = Log();
    auto* task = new DroppingTask (dropping, clock.nowMs);
    // With 100 ms and no retries the task fails at 101 ms, well inside the 200 ms run below.
    task->Start (nullptr, {}, &tasks, nullptr, 100, 0, task);
    task->SendNow();
    // Having no time-out, the neighbour can end only through the drop made by the other task.
    StartTask (neighbour, 0, 0);
    Pass();
    RunFor (200); // the time-out's notice drops everything in the middle of the pass
    EXPECT_EQ (dropping.failures, 1);
    EXPECT_EQ (neighbour.silentEnds, 1);
    RunFor (1);
    EXPECT_EQ (tasks.GetTaskCount(), 0u);
    EXPECT_TRUE (dropping.destroyed && neighbour.destroyed);

    auto* wrong = new DroppingTask (replied, clock.nowMs);
    // No time-out here, so the reply alone can end this task.
    wrong->Start (nullptr, {}, &tasks, nullptr, 0, 0, wrong);
    wrong->SendNow();
    Pass();
    // A reply of the wrong kind fails the task inside the dispatch, which still holds it.
    EXPECT_FALSE (tasks.DispatchReply (Reply (replied.sends[0].id, 0x999)));
    // The drop made inside the dispatch leaves the task alive until the dispatch has returned; the
    // next pass destroys it.
    EXPECT_FALSE (replied.destroyed);
    Pass();
    EXPECT_TRUE (replied.destroyed);
}
