/*
 * Tests the queue that carries gestures from a device thread to a handler thread. The device
 * pushes gestures and marks the end of a frame; the queue then hands the filled list over, but
 * only if the handler has emptied the previous one. A pass gives each gesture to the processors in
 * the order they were added, then to the display, and deletes it. The first tests run passes
 * directly on the test thread, where the outcome is exact; the later ones use a live handler and
 * poll until the expected lines have arrived.
 */
#include "engine/GestureQueue.h"
#include "engine/Gesture.h"
#include "engine/GestureHandler.h"
#include "tests/engine/GestureTestDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace vimo;
using namespace vimo::test;
using Lines = std::vector<std::string>;

namespace
{
// Atomic because a gesture may be created on one thread and deleted on another.
std::atomic<int> liveGestures{0};

// Sends one value equal to its tag; counts how many are alive so leaks and
// early deletes show.
class TaggedGesture : public Gesture
{
public:
    explicit TaggedGesture (int tagToUse, int refusalsToUse = 0)
        : Gesture (1, 0x10), tag (tagToUse), refusals (refusalsToUse)
    {
        ++liveGestures;
    }
    ~TaggedGesture() override { --liveGestures; }

    bool process (GestureProcessor& p) const override
    {
        // A refusal sends nothing to the processor, so it leaves no trace in the log. The counter
        // is mutable because process is const, and each refusal uses one up: with 1, the first
        // call fails and the second delivers.
        if (refusals > 0)
        {
            --refusals;
            return false;
        }
        p.processGesture (0x111, tag);
        return true;
    }

    // The tag takes the place of the openness, so the log shows which gesture reached the display:
    // tag 2 gives "pose 1 2".
    void display (GestureDisplay& d) const override { d.setHandOpenness (1, tag); }

    const int tag;
    mutable int refusals;
};

// Polls about once a millisecond until the condition holds or the time is up. The condition runs
// at least once and usually many times, and tests rely on that by calling frameDone inside it.
bool waitFor (const std::function<bool()>& done, int timeoutMs = 2000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

struct GestureQueueTest : ::testing::Test
{
    GestureQueueTest()
    {
        // This order is the delivery order, which puts "a" before "b" in the expected logs.
        queue.addProcessor (&first);
        queue.addProcessor (&second);
    }

    // The body runs before the members are destroyed, so the queue still holds whatever was not
    // delivered. A test that leaves gestures behind has to reset queueOwner first or this check
    // fails.
    ~GestureQueueTest() override { EXPECT_EQ (liveGestures.load(), 0); }

    // The first pass only hands back the initially empty list.
    void primeHandoff() { queue.processPending(); }

    CallLog log;
    RecordingProcessor first{log, "a"};
    RecordingProcessor second{log, "b"};
    // Declared after the processors so that it is destroyed before them. Owning it by pointer lets
    // a test end the queue early; the reference below must not be used after that.
    std::unique_ptr<GestureQueue> queueOwner = std::make_unique<GestureQueue>();
    GestureQueue& queue = *queueOwner;
};
} // namespace

TEST_F (GestureQueueTest, EachGestureReachesAllProcessorsThenTheDisplayBeforeTheNext)
{
    RecordingDisplay display (log);
    queue.setDisplay (&display);

    primeHandoff();
    queue.push (new TaggedGesture (1));
    queue.push (new TaggedGesture (2));
    queue.frameDone();
    queue.processPending();

    const Lines expected = {"a 111 1", "b 111 1", "pose 1 1", "a 111 2", "b 111 2", "pose 1 2"};
    EXPECT_EQ (log.get(), expected);
    EXPECT_EQ (liveGestures.load(), 0);
}

TEST_F (GestureQueueTest, WithoutDisplayGesturesAreProcessedAndDeleted)
{
    primeHandoff();
    queue.push (new TaggedGesture (7));
    queue.frameDone();
    queue.processPending();

    EXPECT_EQ (log.get(), (Lines{"a 111 7", "b 111 7"}));
    EXPECT_EQ (liveGestures.load(), 0);
}

TEST_F (GestureQueueTest, NothingIsDeliveredBeforeFrameDone)
{
    primeHandoff();
    queue.push (new TaggedGesture (1));
    for (int i = 0; i < 3; ++i)
        queue.processPending();

    // Three passes without a finished frame deliver nothing, so a half-filled frame cannot leak
    // out.
    EXPECT_EQ (log.size(), 0u);
    queueOwner.reset(); // still queued: the destructor deletes it
}

TEST_F (GestureQueueTest, FramesAccumulateWhileTheHandlerIsBusyAndKeepTheirOrder)
{
    primeHandoff();
    queue.push (new TaggedGesture (1));
    queue.frameDone(); // handed over; the handler has not drained it yet
    queue.push (new TaggedGesture (2));
    queue.frameDone();
    queue.push (new TaggedGesture (3));
    queue.frameDone();

    queue.processPending();
    // Only gesture 1 was in the list handed over. Gestures 2 and 3 wait on the device side,
    // because the handler's list was not empty when their frames ended.
    EXPECT_EQ (log.get(), (Lines{"a 111 1", "b 111 1"}));

    queue.frameDone(); // an empty frame hands over the accumulated batch
    queue.processPending();
    EXPECT_EQ (log.get(), (Lines{"a 111 1", "b 111 1", "a 111 2", "b 111 2", "a 111 3", "b 111 3"}));
}

TEST_F (GestureQueueTest, RefusedGestureStaysAtTheFrontForTheNextPass)
{
    primeHandoff();
    queue.push (new TaggedGesture (1));
    queue.push (new TaggedGesture (2, 1));
    queue.push (new TaggedGesture (3));
    queue.frameDone();

    // The pass stops at gesture 2, which refuses once. Gesture 3 must not overtake it, so it waits
    // too.
    queue.processPending();
    EXPECT_EQ (log.get(), (Lines{"a 111 1", "b 111 1"}));

    queue.frameDone(); // must not swap: the drained list is not empty yet
    queue.processPending();
    EXPECT_EQ (log.get(), (Lines{"a 111 1", "b 111 1", "a 111 2", "b 111 2", "a 111 3", "b 111 3"}));
}

TEST_F (GestureQueueTest, DisableMidPassFinishesTheCurrentGestureAndDropsTheRest)
{
    // Runs inside the delivery of gesture 1 to the first processor. The second processor must
    // still receive that gesture, so no processor misses half of it.
    first.onProcess = [this] (GestureId, double) { queue.disable(); };

    primeHandoff();
    queue.push (new TaggedGesture (1));
    queue.push (new TaggedGesture (2));
    queue.frameDone();
    queue.processPending();

    EXPECT_EQ (log.get(), (Lines{"a 111 1", "b 111 1"}));
    // Gesture 1 has been deleted, while gesture 2 was dropped from delivery but is still held by
    // the queue.
    EXPECT_EQ (liveGestures.load(), 1);

    queue.push (new TaggedGesture (3)); // deleted at once
    EXPECT_EQ (liveGestures.load(), 1);

    // Frees gesture 2 before the fixture checks that none are left.
    queueOwner.reset();
}

TEST_F (GestureQueueTest, NullProcessorAndNullGestureAreIgnored)
{
    queue.addProcessor (nullptr);
    queue.push (nullptr);
    primeHandoff();
    queue.push (new TaggedGesture (4));
    queue.frameDone();
    queue.processPending();

    EXPECT_EQ (log.get(), (Lines{"a 111 4", "b 111 4"}));
}

TEST_F (GestureQueueTest, HandlerThreadDeliversAfterFrameDone)
{
    GestureHandler handler (queue);
    handler.start();

    for (int tag = 1; tag <= 5; ++tag)
    {
        queue.push (new TaggedGesture (tag));
        queue.frameDone();
    }
    // Later frames hand over whatever was still waiting.
    ASSERT_TRUE (waitFor (
        [&]
        {
            queue.frameDone();
            // Five gestures, each logged by two processors.
            return log.size() == 10;
        }));
    handler.stop();

    Lines expected;
    for (int tag = 1; tag <= 5; ++tag)
        for (auto* name : {"a", "b"})
            expected.push_back (std::string (name) + " 111 " + std::to_string (tag));
    EXPECT_EQ (log.get(), expected);
}

TEST_F (GestureQueueTest, HandlerWakesWhenIdleWithoutBeingNotified)
{
    GestureHandler handler (queue);
    // Cleared once the handler exists and before it starts, so the handler runs without
    // notifications for the whole test.
    queue.setListener (nullptr); // no notifications: only the idle wake-up can deliver
    handler.start();

    queue.push (new TaggedGesture (1));
    EXPECT_TRUE (waitFor (
        [&]
        {
            queue.frameDone();
            return log.size() == 2;
        }));
    handler.stop();
}

TEST_F (GestureQueueTest, BusyHandlerLetsFramesPileUpAndDeliversThemInOrder)
{
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> blocked{false};

    first.onProcess = [&] (GestureId, double value)
    {
        // Only gesture 1 blocks; the later ones pass through, so the backlog can drain once the
        // gate opens.
        if (value != 1)
            return;
        blocked = true;
        std::unique_lock<std::mutex> lock (gate);
        opened.wait (lock, [&] { return open; });
    };

    GestureHandler handler (queue);
    handler.start();

    queue.push (new TaggedGesture (1));
    ASSERT_TRUE (waitFor (
        [&]
        {
            queue.frameDone();
            return blocked.load();
        }));

    for (int tag = 2; tag <= 4; ++tag)
    {
        queue.push (new TaggedGesture (tag));
        queue.frameDone(); // cannot hand over: the handler is still in gesture 1
    }
    {
        // The flag changes under the lock, so the handler cannot test it, find it false and then
        // miss the notification before it starts to wait.
        const std::lock_guard<std::mutex> lock (gate);
        open = true;
    }
    opened.notify_all();

    ASSERT_TRUE (waitFor (
        [&]
        {
            queue.frameDone();
            return log.size() == 8;
        }));
    handler.stop();

    const Lines expected = {"a 111 1", "b 111 1", "a 111 2", "b 111 2", "a 111 3", "b 111 3", "a 111 4", "b 111 4"};
    EXPECT_EQ (log.get(), expected);
}

// The two lists change hands with no lock on the device side; streamed
// through a live handler, nothing may be lost, repeated or reordered.
TEST_F (GestureQueueTest, GesturesStreamedFromADeviceThreadArriveOnceEachInOrder)
{
    constexpr int total = 3000;
    // Written on the handler thread without a lock, and read only after stop has returned.
    std::vector<int> seen;
    seen.reserve (total);
    first.onProcess = [&] (GestureId, double value) { seen.push_back ((int)value); };

    // The second argument is the idle wake-up time in milliseconds, kept short here so that passes
    // and handovers overlap often.
    GestureHandler handler (queue, 1);
    handler.start();

    std::thread device (
        [&]
        {
            for (int tag = 1; tag <= total;)
            {
                // The bound is read again after each push, as tag grows, so frames differ in size:
                // the first holds 1 and 2, the next 3, 4 and 5, and the last only 3000. The second
                // test keeps a frame from running past the total.
                for (int inFrame = 0; inFrame < 1 + tag % 3 && tag <= total; ++inFrame)
                    queue.push (new TaggedGesture (tag++));
                queue.frameDone();
                if (tag % 64 == 0)
                    std::this_thread::yield();
            }
            // Later frames hand over whatever was still waiting.
            waitFor (
                [&]
                {
                    queue.frameDone();
                    return log.size() >= 2 * (std::size_t)total;
                },
                10000);
        });
    device.join();
    handler.stop();

    ASSERT_EQ (seen.size(), (std::size_t)total);
    for (int i = 0; i < total; ++i)
        ASSERT_EQ (seen[(std::size_t)i], i + 1);
}

TEST_F (GestureQueueTest, StopGestureFromInsideAProcessorReachesEveryProcessor)
{
    // Flipping both openness bits turns 0x111 into 0x121. The call comes from inside a running
    // pass, so stopGesture has to work there without waiting for the pass to end. It also reaches
    // the first processor, which was done with the gesture already.
    second.onProcess = [this] (GestureId id, double) { queue.stopGesture (id ^ 0x30); };

    GestureHandler handler (queue);
    handler.start();
    queue.push (new TaggedGesture (1));
    ASSERT_TRUE (waitFor (
        [&]
        {
            queue.frameDone();
            return log.size() == 4;
        }));
    handler.stop();

    EXPECT_EQ (log.get(), (Lines{"a 111 1", "b 111 1", "a stop 121", "b stop 121"}));
}

TEST_F (GestureQueueTest, StopWaitsForASlowPassInsteadOfKillingIt)
{
    std::atomic<bool> passFinished{false};
    std::atomic<bool> entered{false};
    first.onProcess = [&] (GestureId, double)
    {
        entered = true;
        // Longer than the stop warning: a kill here would leave the processor lock held.
        std::this_thread::sleep_for (std::chrono::milliseconds (60));
        passFinished = true;
    };

    // The last argument is the stop warning, 10 ms against a pass of 60 ms, so the warning time
    // runs out while the processor is still busy.
    GestureHandler handler (queue, GestureHandler::defaultIdleWakeMs, 10);
    handler.start();
    queue.push (new TaggedGesture (1));
    ASSERT_TRUE (waitFor (
        [&]
        {
            queue.frameDone();
            return entered.load();
        }));

    // Has to return only after the pass is over, so the flag must already be set on the next line.
    handler.stop();
    EXPECT_TRUE (passFinished);
    EXPECT_FALSE (handler.isThreadRunning());

    // The locks were released properly: the queue still works on this thread.
    queue.frameDone();
    queue.processPending();
    queue.stopGesture (0x111);
    EXPECT_EQ (log.get().back(), "b stop 111");
}

TEST_F (GestureQueueTest, StoppedHandlerDeliversNothingMore)
{
    {
        // The inner scope ends the handler's life before the queue is reset below.
        GestureHandler handler (queue);
        handler.start();
        handler.stop();

        queue.push (new TaggedGesture (1));
        for (int i = 0; i < 3; ++i)
            queue.frameDone();
        handler.stop(); // a second stop is harmless
    }

    // One gesture was pushed and three frames ended, yet with no running thread nobody makes a
    // pass.
    EXPECT_EQ (log.size(), 0u);
    queueOwner.reset(); // the handler goes before its queue, as in the application
}
