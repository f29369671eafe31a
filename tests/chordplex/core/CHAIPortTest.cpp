/*
 * Drives the CHAI's port one pass at a time and checks what is received, filtered, looped back,
 * sent or handed to a task. Received containers enter as blobs through the link's queue; OnProcess
 * runs a whole pass and ReceivePending only the receiving part, after which the event recorder and
 * the port's counters show the result. The nothrow forms of operator new are replaced for the
 * whole test program, so that one test can make serialisation run out of memory.
 */
#include "CHAITestSupport.h"
#include "FailingAllocations.h"
#include "TaskTestSupport.h"

#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

using namespace CHAITest;

// One flag per thread: allocations of the manager and link threads go on working while a test
// makes its own fail.
thread_local bool CHAITest::failNothrowAllocations = false;

// Forwarded to the ordinary allocation, so every deallocation still matches it.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (failNothrowAllocations)
        return nullptr;
    // The ordinary form reports failure by throwing, and an exception leaving a noexcept function
    // would end the program, so it is turned into null.
    try
    {
        return ::operator new (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Needs its own replacement: the library's default for this form goes to the ordinary array
// allocation and would never look at the flag.
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    if (failNothrowAllocations)
        return nullptr;
    try
    {
        return ::operator new[] (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace
{
const CPNS::DeviceID kRemote (0x33, 7, 1, 0);

// A health warning container with the given CHAI groups, as the network would send it.
CPG::CCPContainerMessageBlob* WarningBlob (std::uint32_t groups, std::uint16_t code)
{
    // The returned blob carries a reference for the caller, which Push gives up.
    CPG::CCPContainerMessage container;
    container.AddHM_Warning (false, groups, CPNS::Endpoint (kRemote, 0), code, 1, "title", "text");
    return container.SerializeToBlob();
}

CPG::CCPContainerMessageBlob* GarbageBlob()
{
    auto* blob = new CPG::CCPContainerMessageBlob();
    const std::uint8_t bytes[] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3};
    blob->Assign (bytes, sizeof bytes);
    return blob;
}

// The CHAI thread is stopped, so each pass is run here, one by one.
class CHAIPasses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (manager.Start());
        chai = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
        ASSERT_NE (chai, nullptr);
        // Stopped before anything is pushed; otherwise the CHAI's thread could take containers
        // that a test expects to find in the queue.
        chai->GetThread().Stop();
        chai->RegisterNotificationHandler (&events);
        link = chai->GetLink();
        ASSERT_NE (link, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so the CHAI may not exist.
        if (chai != nullptr)
            chai->Shutdown();
    }

    void Push (CPG::CCPContainerMessageBlob* blob)
    {
        // The queue holds its own reference, so the caller's is released here and the blob must
        // not be used afterwards unless another was taken.
        link->PushReceived (blob);
        blob->Release();
    }
    // Drops what the pushes signalled, so the test sees only what a pass signals.
    void ForgetWakeUps()
    {
        // Each successful wait uses up the signal, so the loop ends once none is pending.
        while (chai->GetEvent().WaitFor (0))
        {
        }
    }

    ManualClock clock;
    CPMGR::CTestNetworkManager manager;
    EventRecorder events{&clock};
    CPCHAI::CComputerCHAI* chai = nullptr;
    CPG::CTCPIPMessageLinkCHAI* link = nullptr;
};
} // namespace

TEST_F (CHAIPasses, seventeenContainersTakeTwoPassesAndTheFirstWakesTheSecond)
{
    // One more than the 16 containers a pass takes, with codes 0 to 16 to check the order later.
    for (std::uint16_t i = 0; i < 17; ++i)
        Push (WarningBlob (0, i));
    ForgetWakeUps();

    chai->OnProcess();
    EXPECT_EQ (events.WarningCount(), 16u);
    EXPECT_EQ (link->GetReceiveQueueSize(), 1u);
    EXPECT_TRUE (chai->GetEvent().WaitFor (0)) << "the next pass follows at once";

    chai->OnProcess();
    EXPECT_EQ (events.WarningCount(), 17u);
    EXPECT_FALSE (chai->GetEvent().WaitFor (0));
    // The order of arrival holds across the boundary between the two passes.
    for (std::uint16_t i = 0; i < 17; ++i)
        EXPECT_EQ (events.warnings[i].code, i);
}

TEST_F (CHAIPasses, aContainerThatDoesNotParseIsFreedAndThoseBehindItStillArriveInTheSamePass)
{
    CPG::CCPContainerMessageBlob* garbage = GarbageBlob();
    garbage->AddRef(); // ours, to see the others let go
    Push (WarningBlob (0, 1));
    Push (garbage);
    Push (WarningBlob (0, 2));

    // The bad container counts as taken from the queue, hence 3, although only two warnings reach
    // the handler.
    EXPECT_EQ (chai->GetPort().ReceivePending(), 3u);
    EXPECT_EQ (events.WarningCount(), 2u);
    EXPECT_EQ (chai->GetPort().GetDroppedBlobCount(), 1u);
    // The count goes from 1 to 2 with AddRef, and back to 1 when Push and the port have let go, so
    // this release must be the last.
    EXPECT_EQ (garbage->Release(), 0u) << "nobody else holds the bad blob";
}

TEST_F (CHAIPasses, onlyContainersOfMatchingCHAIGroupsAreDispatched)
{
    // Delivery needs a shared bit, as in 0x6 and 0x4, unless either side is 0 or has the top bit
    // set. 0x3 and 0x4 share nothing and are refused.
    const struct
    {
        std::uint32_t ours;
        std::uint32_t theirs;
        bool delivered;
    } rows[] = {
        {0x6, 0x4, true}, {0x3, 0x4, false},        {0x0, 0x4, true},
        {0x6, 0x0, true}, {0x1, 0x80000000u, true}, {0x80000000u, 0x2, true},
    };
    for (const auto& row : rows)
    {
        chai->SetCHAIGroups (row.ours);
        // The recorder is not cleared between rows, so the difference is what counts.
        const std::size_t before = events.WarningCount();
        Push (WarningBlob (row.theirs, 9));
        chai->GetPort().ReceivePending();
        EXPECT_EQ (events.WarningCount() - before, row.delivered ? 1u : 0u)
            << std::hex << row.ours << " / " << row.theirs;
    }
}

TEST_F (CHAIPasses, aContainerForLocalDevicesOnlyIsLoopedBackAndOneWithARemoteDestinationGoesOut)
{
    ASSERT_NE (chai->AddLocalDevice (2, 1, 0, 0, 0, "first"), nullptr);
    ASSERT_NE (chai->AddLocalDevice (2, 2, 0, 0, 0, "second"), nullptr);
    const CPNS::DeviceID first (CPCHAI::CCHAIOptions::kDefaultBrandWord, 2, 1, 0);
    const CPNS::DeviceID second (CPCHAI::CCHAIOptions::kDefaultBrandWord, 2, 2, 0);
    // Unanswered, the devices' resolution requests leave nothing in the queue.
    CPMGR::CLocalManagerScript script (manager);
    script.SetResponder (CPG::CCPMessage_LM_RootDeviceDuplicateResolutionRequest::messageCode, {});
    ASSERT_EQ (chai->Connect(), 0u);
    // Frames caused by connecting have to be in before the log is cleared, or they would be
    // counted as frames sent by the test.
    ASSERT_TRUE (manager.WaitForGoodFrames (3, kPatience));

    auto recordingControl = [&] (std::initializer_list<CPNS::DeviceID> targets, bool outOfMemory = false,
                                 std::initializer_list<CPNS::DeviceID> recording = {})
    {
        CPG::CCPContainerMessage container;
        // An empty list has no first element to read, so a local device stands in as the message's
        // target.
        container.AddSM_D_RecordingControl (0, first, targets.size() != 0 ? *targets.begin() : first, 1, 0);
        container.InitializeDestinations ((std::uint16_t)targets.size());
        for (const auto& target : targets)
            container.AddDestination (CPNS::Endpoint (target, 0));
        container.InitializeRecordingDestinations ((std::uint16_t)recording.size());
        for (const auto& target : recording)
            container.AddRecordingDestination (CPNS::Endpoint (target, 0));
        // Failure is switched on around Send alone; building the container must succeed.
        failNothrowAllocations = outOfMemory;
        const bool sent = chai->GetPort().Send (container);
        failNothrowAllocations = false;
        return sent;
    };

    manager.ClearLog();
    const std::uint64_t dispatched = chai->GetPort().GetDispatchedCount();
    EXPECT_TRUE (recordingControl ({first, second}));
    // Two local destinations still make one container in the queue, not one for each.
    EXPECT_EQ (link->GetReceiveQueueSize(), 1u) << "pushed back once";
    EXPECT_EQ (chai->GetPort().ReceivePending(), 1u);
    EXPECT_EQ (chai->GetPort().GetDispatchedCount(), dispatched + 1);

    EXPECT_TRUE (recordingControl ({first, kRemote}));
    // One remote destination sends the whole container out, with no loop-back for the local one.
    EXPECT_EQ (link->GetReceiveQueueSize(), 0u);
    EXPECT_TRUE (manager.WaitForGoodFrames (1, kPatience));

    EXPECT_TRUE (recordingControl ({})) << "an addressed container without destinations needs no sending";
    EXPECT_EQ (link->GetReceiveQueueSize(), 0u);
    // Still the one frame from the step before: the count runs on until the log is cleared.
    EXPECT_EQ (manager.GetGoodFrameCount(), 1u);

    // Recording destinations alone are destinations too: looped back when local, sent when remote.
    EXPECT_TRUE (recordingControl ({}, false, {second}));
    EXPECT_EQ (link->GetReceiveQueueSize(), 1u);
    EXPECT_EQ (chai->GetPort().ReceivePending(), 1u);
    EXPECT_TRUE (recordingControl ({}, false, {kRemote}));
    EXPECT_EQ (link->GetReceiveQueueSize(), 0u);
    EXPECT_TRUE (manager.WaitForGoodFrames (2, kPatience));
    manager.ClearLog();

    // A container that cannot be serialised is lost: said as not sent, for the loop-back and the link alike.
    EXPECT_FALSE (recordingControl ({first, second}, true));
    EXPECT_FALSE (recordingControl ({first, kRemote}, true));
    EXPECT_EQ (link->GetReceiveQueueSize(), 0u);
    EXPECT_EQ (manager.GetGoodFrameCount(), 0u);
}

TEST_F (CHAIPasses, everyPassTicksTheTasksAlsoWhenTheSchedulerIsNotDue)
{
    TaskTest::TaskLog log;
    std::uint32_t now = 0;
    auto* task = new TaskTest::LoggingTask (log, now);
    {
        // The task manager is used under the CHAI's mutex, here and when cancelling.
        CPG::CMACMutexLock lock (chai->GetMutex());
        task->Start (nullptr, {}, &chai->GetTaskManager(), nullptr, 2000, 1, task);
        task->SendNow();
    }
    chai->OnIdle();
    ASSERT_EQ (log.sends.size(), 1u);
    // Exactly 2000 ms have passed, and the comparison is strict. The millisecond added below makes
    // it 2001.
    Step (*chai, clock, 2000);
    EXPECT_EQ (log.sends.size(), 1u) << "2000 ms is not more than the time-out";

    // The scheduler ran just now and is due again in 50 ms; a pass for a container comes first.
    clock.AdvanceMs (1);
    Push (WarningBlob (0, 1));
    chai->OnProcess();
    EXPECT_EQ (events.WarningCount(), 1u);
    EXPECT_EQ (log.sends.size(), 2u) << "resent by the task tick of the container's pass";

    CPG::CMACMutexLock lock (chai->GetMutex());
    // The task refers to the log, a local of this test, so it must be destroyed before the test
    // returns.
    chai->GetTaskManager().CancelAllTasks();
    EXPECT_TRUE (log.destroyed);
}

TEST_F (CHAIPasses, theManagersTrayRepliesReachTheTaskWithTheirTransactionId)
{
    TaskTest::TaskLog log;
    std::uint32_t now = 0;
    auto* task = new TaskTest::LoggingTask (log, now);
    std::uint16_t id = 0;
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        task->Start (nullptr, {}, &chai->GetTaskManager(), nullptr, 0, 0, task);
        // Kept in a variable because the task is gone once the reply has completed it.
        id = task->GetTransactionID();
    }
    auto push = [&] (auto add)
    {
        CPG::CCPContainerMessage container;
        ASSERT_NE (add (container), nullptr);
        Push (container.SerializeToBlob());
    };
    const CPNS::DeviceID own = chai->GetCHAIDevice().GetDeviceID__();
    // A reply with a wrong id comes first, then a request with the right one: the id and the kind
    // of message must both match. The cast lets 65535 + 1 wrap to 0.
    push ([&] (CPG::CCPContainerMessage& c)
          { return c.AddLM_VNMTray_GetFitnessReply ((std::uint16_t) (id + 1), own, 7); });
    push ([&] (CPG::CCPContainerMessage& c) { return c.AddLM_VNMTray_GetFitnessRequest (id, own); });
    chai->OnProcess();
    EXPECT_EQ (log.replies + log.failures, 0) << "another id, and a request";

    push ([&] (CPG::CCPContainerMessage& c) { return c.AddLM_VNMTray_GetStatisticsReply (id, own); });
    chai->OnProcess();
    // The sum shows that the task was completed exactly once, whether as a reply or as a failure.
    EXPECT_EQ (log.replies + log.failures, 1);
    EXPECT_TRUE (log.destroyed) << "completed by the reply and gone in the same pass";
}
