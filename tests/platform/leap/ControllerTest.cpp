/*
 * Drives a controller from three kinds of source: none, with events injected by the test; a
 * recording parsed from text; and the synthetic performance. A recording listener logs callback
 * names and thread ids, and the tests compare that log with the expected order, thread and count.
 * Where a device thread plays, the tests poll the log with a timeout before they judge it. The
 * last test uses no controller and pulls events straight from the synthetic source for one cycle.
 */
#include "platform/leap/Controller.h"
#include "platform/leap/FrameFile.h"
#include "platform/leap/Listener.h"
#include "platform/leap/SyntheticPerformance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Leap;

namespace
{
// Records every callback with the thread it came on, and notices overlaps.
class RecordingListener : public Listener
{
public:
    void onInit (const Controller&) override { record ("init"); }
    void onConnect (const Controller&) override { record ("connect"); }
    void onDisconnect (const Controller&) override { record ("disconnect"); }
    void onExit (const Controller&) override { record ("exit"); }
    // The logged time comes from the controller's current frame, so an entry also shows that
    // frame() was already up to date when the callback ran.
    void onFrame (const Controller& c) override
    {
        // record() has released the mutex and lowered the counter before duringFrame runs. The
        // hook may therefore trigger another callback on this thread, such as onExit, without
        // deadlocking or being taken for an overlap.
        record ("frame " + std::to_string (c.frame().timestamp()));
        if (duringFrame)
            duringFrame();
    }

    std::vector<std::string> calls()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return names;
    }

    std::size_t count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return names.size();
    }

    std::set<std::thread::id> threads()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return threadIds;
    }

    // Read without a lock, so it must be set before the listener is added.
    std::function<void()> duringFrame;
    // Above zero only while a thread is in record().
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

private:
    // The counter, not the mutex, finds overlaps: it is raised before the lock is taken and
    // lowered after the lock is released.
    void record (std::string name)
    {
        // fetch_add returns the old value, so anything but 0 means another callback was still
        // inside.
        if (inside.fetch_add (1) != 0)
            overlapped = true;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            names.push_back (std::move (name));
            threadIds.insert (std::this_thread::get_id());
        }
        // Yields with the counter still raised and the mutex free, which gives a second thread the
        // chance to enter and be noticed.
        std::this_thread::yield();
        inside.fetch_sub (1);
    }

    std::mutex mutex;
    std::vector<std::string> names;
    std::set<std::thread::id> threadIds;
};

// Polls about once a millisecond. The condition is tested before the deadline, so one that already
// holds succeeds even with a timeout of 0.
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

// A frame with no hands or gestures; the same number fills both leading arguments, and the tests
// recognise the frame by its timestamp.
Frame emptyFrame (std::int64_t timestamp)
{
    return Frame (timestamp, timestamp, HandList(), GestureList());
}
} // namespace

TEST (Controller, InjectedEventsRunOnTheCallingThread)
{
    // With a null source the injected events are the only ones, so the log can be compared
    // exactly.
    Controller controller (nullptr);
    RecordingListener listener;

    EXPECT_TRUE (controller.addListener (listener));
    // The second add is refused and must not log another "init".
    EXPECT_FALSE (controller.addListener (listener));
    controller.injectConnection (true);
    controller.injectFrame (emptyFrame (42));
    EXPECT_EQ (controller.frame().timestamp(), 42);
    // Only one frame has been injected, so there is none before it.
    EXPECT_FALSE (controller.frame (1).isValid());
    controller.injectConnection (false);
    // A disconnect also takes away the current frame; frame 42 is no longer returned.
    EXPECT_FALSE (controller.frame().isValid());
    EXPECT_TRUE (controller.removeListener (listener));
    // Injected after the removal, so 43 must be absent from the expected log.
    controller.injectFrame (emptyFrame (43));
    EXPECT_FALSE (controller.removeListener (listener));

    const std::vector<std::string> expected = {"init", "connect", "frame 42", "disconnect", "exit"};
    EXPECT_EQ (listener.calls(), expected);
    EXPECT_EQ (listener.threads(), (std::set<std::thread::id>{std::this_thread::get_id()}));
}

TEST (Controller, RecordedFilePlaysInOrderOnOneDeviceThread)
{
    auto file = FrameFile::parseText ("connect 0\nframe 1000 0 0\nframe 3000 0 0\nframe 5000 0 0\n"
                                      "disconnect 6000\nframe 7000 0 0\n");
    ASSERT_TRUE (file.getProblems().empty());

    RecordingListener listener;
    {
        Controller controller (std::make_unique<FrameFileSource> (std::move (file), "test"));
        controller.addListener (listener);
        // Six callbacks come from playback: init, connect, three frames and disconnect. The
        // seventh, exit, follows from the removal below.
        ASSERT_TRUE (waitFor ([&] { return listener.count() >= 6; }));
        controller.removeListener (listener);
    }

    // The frame after the disconnect is not delivered.
    const std::vector<std::string> expected = {"init",       "connect",    "frame 1000", "frame 3000",
                                               "frame 5000", "disconnect", "exit"};
    EXPECT_EQ (listener.calls(), expected);
    EXPECT_EQ (listener.threads().count (std::this_thread::get_id()), 1u); // only onExit
    // The test's own thread and one other, so init, connect, the frames and disconnect all shared
    // a single thread.
    EXPECT_EQ (listener.threads().size(), 2u);
    EXPECT_FALSE (listener.overlapped);
}

TEST (Controller, StatesItsPlaybackStartOnTheMonotonicClockOnlyWhenAsked)
{
    // One complete playback: the wait covers init, connect and one frame, and the controller is
    // gone before the lambda returns, so the captured text can be read afterwards.
    const auto play = []
    {
        RecordingListener listener;
        Controller controller (
            std::make_unique<FrameFileSource> (FrameFile::parseText ("connect 0\nframe 1000 0 0\n"), "test"));
        controller.addListener (listener);
        EXPECT_TRUE (waitFor ([&] { return listener.count() >= 3; }));
        controller.removeListener (listener);
    };
    const auto monotonicNs = []
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };

    ::unsetenv ("VIMO_LEAP_REPORT_START");
    testing::internal::CaptureStderr();
    play();
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    ::setenv ("VIMO_LEAP_REPORT_START", "1", 1);
    testing::internal::CaptureStderr();
    // The two readings bracket the playback, so a start time taken from the same clock must lie
    // between them.
    const auto before = monotonicNs();
    play();
    const auto after = monotonicNs();
    const auto text = testing::internal::GetCapturedStderr();
    ::unsetenv ("VIMO_LEAP_REPORT_START");

    // Read by hand: GCC 12 warns falsely inside <regex> in sanitizer builds.
    const std::string head = "Hand frames: playback start ", tail = " ns on the monotonic clock\n";
    // The size test comes first: it keeps the subtraction for the tail from wrapping below zero
    // and leaves at least one character for the number.
    ASSERT_TRUE (text.size() > head.size() + tail.size() && text.compare (0, head.size(), head) == 0 &&
                 text.compare (text.size() - tail.size(), tail.size(), tail) == 0)
        << text;
    const std::string digits = text.substr (head.size(), text.size() - head.size() - tail.size());
    ASSERT_EQ (digits.find_first_not_of ("0123456789"), std::string::npos) << text;
    const auto start = std::stoll (digits);
    EXPECT_GE (start, before);
    EXPECT_LE (start, after);
}

TEST (Controller, NoCallbackRunsAfterRemoveListenerReturns)
{
    RecordingListener listener;
    Controller controller (std::make_unique<SyntheticPerformance>());
    controller.addListener (listener);
    ASSERT_TRUE (waitFor ([&] { return listener.count() >= 5; }));

    controller.removeListener (listener);
    // Removal must wait for a callback in progress, so no thread may still be in record() here.
    EXPECT_EQ (listener.inside.load(), 0);
    const auto calls = listener.count();
    // At about 110 frames a second, 30 ms would bring some three more callbacks if the listener
    // were still attached.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (listener.count(), calls);

    // Injection never overlaps the device thread either.
    RecordingListener second;
    // The device thread is still playing while this thread injects, so two threads compete to call
    // the same listener.
    controller.addListener (second);
    for (int i = 0; i < 50; ++i)
        controller.injectFrame (emptyFrame (i));
    controller.removeListener (second);
    EXPECT_FALSE (second.overlapped);
}

TEST (Controller, ListenerMayRemoveItselfFromItsOwnCallback)
{
    Controller controller (std::make_unique<SyntheticPerformance>());
    RecordingListener listener;
    // Runs on the thread that delivers the frame, so a removal that waited for the current
    // callback to end would wait for itself.
    listener.duringFrame = [&] { controller.removeListener (listener); };
    controller.addListener (listener);

    ASSERT_TRUE (waitFor (
        [&]
        {
            const auto calls = listener.calls();
            return ! calls.empty() && calls.back() == "exit";
        }));
    const auto calls = listener.count();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (listener.count(), calls);
}

TEST (Controller, ListenerListIsBounded)
{
    Controller controller (nullptr);
    // One listener more than fits. They hold a mutex and atomics and cannot be moved, so the
    // vector gets its full size at once.
    std::vector<RecordingListener> listeners (Controller::maxListeners + 1);
    for (int i = 0; i < Controller::maxListeners; ++i)
        EXPECT_TRUE (controller.addListener (listeners[(size_t)i]));
    EXPECT_FALSE (controller.addListener (listeners.back()));
    // The vector is destroyed before the controller, so the listeners are detached first.
    for (int i = 0; i < Controller::maxListeners; ++i)
        controller.removeListener (listeners[(size_t)i]);
}

TEST (SyntheticPerformance, PlaysAboutHundredTenFramesASecondAndDropsOutOncePerCycle)
{
    SyntheticPerformance performance;
    SourceEvent event;
    std::int64_t last = -1;
    int frames = 0, connects = 0, disconnects = 0, swipeStarts = 0, swipeStops = 0;
    std::set<std::int32_t> handIds;
    bool sawOpen = false, sawClosed = false;

    // Stops at the first event at or past the end of the cycle, so that event is not counted.
    while (performance.next (event) && event.atMicros < SyntheticPerformance::cycleMicros)
    {
        // Equal times are allowed; only going backwards fails.
        ASSERT_GE (event.atMicros, last);
        last = event.atMicros;
        if (event.kind == SourceEvent::Kind::connect)
            ++connects;
        else if (event.kind == SourceEvent::Kind::disconnect)
            ++disconnects;
        else
        {
            ++frames;
            EXPECT_EQ (event.frame.timestamp(), event.atMicros);
            for (const auto& hand : event.frame.hands())
            {
                // A hand with all five fingers extended counts as open, one with fewer as closed.
                handIds.insert (hand.id());
                (hand.fingers().extended().count() == 5 ? sawOpen : sawClosed) = true;
                EXPECT_LE (std::abs (hand.palmPosition().x), 210.0f);
            }
            for (const auto& gesture : event.frame.gestures())
            {
                // Each comparison adds 0 or 1 to its counter.
                swipeStarts += gesture.state() == Gesture::STATE_START;
                swipeStops += gesture.state() == Gesture::STATE_STOP;
            }
        }
    }

    // One connect at the start and one after the single drop-out.
    EXPECT_EQ (connects, 2);
    EXPECT_EQ (disconnects, 1);
    // 39 * 110 is 4290, so 4280 to 4300 frames pass.
    EXPECT_NEAR (frames, 39 * 110, 10); // one second of the forty is offline
    EXPECT_EQ (handIds.size(), 4u);     // each hand leaves once and comes back with a new id
    EXPECT_TRUE (sawOpen);
    EXPECT_TRUE (sawClosed);
    EXPECT_GE (swipeStops, 5);
    // Equal totals mean that no swipe is left unfinished at the end of the cycle.
    EXPECT_EQ (swipeStarts, swipeStops);
}
