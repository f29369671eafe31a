#include "chordplex/runtime/MACThread.h"
#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/ThreadManager.h"
#include "chordplex/runtime/ThreadNotificationHandler.h"
#include "platform/posix/MonotonicClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using CPG::CMACEvent;
using CPG::CMACThread;
using CPG::CThread;
using CPG::CThreadManager;

namespace
{

// Records every notification with the thread it ran on; each one also signals
// `seen` so a test can wait for the worker instead of sleeping.
class RecordingHandler : public CPG::IThreadNotificationHandler
{
public:
    struct Call
    {
        std::string what;
        std::thread::id on;
    };

    void OnStart() override { record ("start"); }
    void OnIdle() override
    {
        record ("idle");
        if (stopAfterIdles > 0 && ++idles == stopAfterIdles && thread != nullptr)
            thread->StopFromInside();
    }
    void OnProcess() override { record ("process"); }
    void OnPreStop() override { record ("prestop"); }
    void OnPostStop() override { record ("poststop"); }

    std::vector<Call> calls()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return log;
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> result;
        for (auto& call : calls())
            result.push_back (call.what);
        return result;
    }

    // Waits until a notification of that name has been seen `count` times.
    bool waitFor (const std::string& what, int count = 1, std::uint64_t timeoutMs = 3000)
    {
        const auto deadline = vimo::posix::monotonicMilliseconds() + timeoutMs;
        for (;;)
        {
            int found = 0;
            for (auto& call : calls())
                found += call.what == what ? 1 : 0;
            if (found >= count)
                return true;
            const auto now = vimo::posix::monotonicMilliseconds();
            if (now >= deadline)
                return false;
            seen.WaitFor (static_cast<unsigned> (deadline - now));
        }
    }

    CMACEvent seen{false, "seen"};
    CThread* thread = nullptr;
    int stopAfterIdles = 0;
    int idles = 0;

private:
    void record (const char* what)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            log.push_back ({what, std::this_thread::get_id()});
        }
        seen.Signal();
    }

    std::mutex mutex;
    std::vector<Call> log;
};

std::set<std::string> listedTasks()
{
    std::set<std::string> ids;
    if (DIR* dir = opendir ("/proc/self/task"))
    {
        while (dirent* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ids.insert (entry->d_name);
        closedir (dir);
    }
    return ids;
}

std::set<std::string> tasks()
{
    // ThreadSanitizer starts a helper thread at the first thread creation;
    // make that happen before any listing, so it is in every one.
    static const bool helperStarted = []
    {
        std::thread ([] {}).join();
        return true;
    }();
    (void)helperStarted;
    return listedTasks();
}

// The tasks listed now that were not in `before`. A joined thread may stay
// listed until the kernel has reaped it, so this waits for them to go. Tasks
// of `before` that end meanwhile (an earlier test's, being reaped) do not count.
int tasksAddedSince (const std::set<std::string>& before, int allowed = 0)
{
    int added = 0;
    for (int i = 0; i < 2000; ++i)
    {
        added = 0;
        for (const auto& id : tasks())
            added += before.count (id) == 0 ? 1 : 0;
        if (added <= allowed)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return added;
}

// An unjoined thread keeps its stack mapped, so leaks show up here even after
// the kernel task has gone.
int countMappings()
{
    std::ifstream maps ("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline (maps, line);)
        ++count;
    return count;
}

} // namespace

TEST (MACThread, NotificationsComeInOrderOnTheRightThreads)
{
    RecordingHandler handler;
    CMACEvent wake (false, "wake");
    CThreadManager manager;
    CMACThread thread;
    thread.Initialize (&handler, &wake, "worker", &manager);
    thread.SetPeriod (10000);

    thread.Start();
    ASSERT_TRUE (handler.waitFor ("start"));
    wake.Signal();
    ASSERT_TRUE (handler.waitFor ("process"));
    EXPECT_EQ (thread.GetState(), CThread::kRunning);
    EXPECT_EQ (manager.GetCount(), 1u);
    EXPECT_EQ (manager.GetThread (0), &thread);
    EXPECT_EQ (manager.GetThread (1), nullptr);

    // Stop returns only after the worker's last notification, and the long
    // period does not hold it up.
    const auto stopAsked = vimo::posix::monotonicMilliseconds();
    thread.Stop();
    EXPECT_LT (vimo::posix::monotonicMilliseconds() - stopAsked, 2000u);

    EXPECT_EQ (handler.names(), (std::vector<std::string>{"start", "process", "prestop", "poststop"}));
    const auto calls = handler.calls();
    EXPECT_NE (calls[0].on, std::this_thread::get_id());
    EXPECT_EQ (calls[2].on, std::this_thread::get_id());
    EXPECT_EQ (calls[3].on, calls[0].on);
    EXPECT_EQ (thread.GetState(), CThread::kStopped);
    EXPECT_FALSE (thread.IsRunning());
    EXPECT_EQ (manager.GetCount(), 0u);
}

TEST (MACThread, QuietPeriodsCallIdleAndAPassWithoutEventCountsAsIdle)
{
    struct Case
    {
        bool withEvent;
    };
    for (const Case c : {Case{true}, Case{false}})
    {
        RecordingHandler handler;
        CMACEvent wake (false, "wake");
        CMACThread thread;
        if (c.withEvent)
            thread.Initialize (&handler, &wake, "worker", nullptr);
        else
            thread.Initialize (&handler, "worker", nullptr);
        thread.SetPeriod (30);

        const auto start = vimo::posix::monotonicMilliseconds();
        thread.Start();
        ASSERT_TRUE (handler.waitFor ("idle", 3));
        EXPECT_GE (vimo::posix::monotonicMilliseconds() - start, 85u) << "withEvent " << c.withEvent;
        thread.Stop();

        for (auto& name : handler.names())
            EXPECT_NE (name, "process");
    }
}

TEST (MACThread, StopOnAStoppedThreadDoesNothing)
{
    RecordingHandler handler;
    CMACThread thread;
    thread.Initialize (&handler, "worker", nullptr);
    thread.Stop();
    EXPECT_TRUE (handler.names().empty());

    thread.Start();
    ASSERT_TRUE (handler.waitFor ("start"));
    thread.Stop();
    thread.Stop();
    EXPECT_EQ (handler.names(), (std::vector<std::string>{"start", "prestop", "poststop"}));
}

TEST (MACThread, StopRightAfterStartStillEndsTheRun)
{
    const auto tasksBefore = tasks();
    for (int i = 0; i < 50; ++i)
    {
        RecordingHandler handler;
        CMACThread thread;
        thread.Initialize (&handler, "worker", nullptr);
        thread.SetPeriod (10000);
        thread.Start();
        thread.Stop();
        EXPECT_FALSE (thread.IsRunning());
        EXPECT_EQ (thread.GetState(), CThread::kStopped);
    }
    EXPECT_EQ (tasksAddedSince (tasksBefore), 0);
}

TEST (MACThread, RestartingManyTimesLeaksNoThread)
{
    RecordingHandler handler;
    CMACEvent wake (false, "wake");
    CMACThread thread;
    thread.Initialize (&handler, &wake, "worker", nullptr);
    thread.SetPeriod (5);

    const auto tasksBefore = tasks();
    for (int i = 0; i < 100; ++i)
    {
        thread.Start();
        ASSERT_TRUE (handler.waitFor ("start", i + 1));
        thread.Stop();
    }
    EXPECT_EQ (tasksAddedSince (tasksBefore), 0);
}

TEST (MACThread, AThreadThatStopsItselfIsJoinedOnRestart)
{
    RecordingHandler handler;
    CMACThread thread;
    handler.thread = &thread;
    handler.stopAfterIdles = 1;
    thread.Initialize (&handler, "reader", nullptr);
    thread.SetPeriod (0);

    int runs = 0;
    const auto selfStoppingRuns = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            handler.idles = 0;
            thread.Start();
            ASSERT_TRUE (handler.waitFor ("poststop", ++runs));
        }
    };

    const auto tasksBefore = tasks();
    // Warm-up: the allocator (and a sanitizer's runtime) settle their own mappings.
    selfStoppingRuns (20);
    const int mappingsBefore = countMappings();
    selfStoppingRuns (60);
    thread.Stop(); // already stopping by itself: a no-op

    // Each leaked run would keep a stack and its guard page mapped: about 120
    // more for 60 runs; a sanitizer's runtime adds a few of its own.
    EXPECT_LT (countMappings() - mappingsBefore, 60);
    EXPECT_LE (tasksAddedSince (tasksBefore, 1), 1);
}

TEST (MACThread, ReaderBlockedInIdleIsReleasedByItsPreStop)
{
    // The link's reader: period 0, no event, blocking inside OnIdle until the
    // owner unblocks it from OnPreStop. The worker must not slip into a new
    // blocking pass between the unblock and the stop flag.
    struct BlockingReader : CPG::IThreadNotificationHandler
    {
        void OnIdle() override
        {
            ++passes;
            unblock.WaitFor (3000);
        }
        void OnPreStop() override
        {
            unblock.Signal();
            // Room for the worker to come round again if it could.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        CMACEvent unblock{false, "unblock"};
        std::atomic<int> passes{0};
    } reader;

    CMACThread thread;
    thread.Initialize (&reader, "reader", nullptr);
    thread.SetPeriod (0);
    for (int run = 0; run < 5; ++run)
    {
        reader.passes = 0;
        thread.Start();
        while (reader.passes.load() == 0)
            std::this_thread::yield();

        const auto start = vimo::posix::monotonicMilliseconds();
        thread.Stop();
        ASSERT_LT (vimo::posix::monotonicMilliseconds() - start, 1500u) << "run " << run;
        EXPECT_FALSE (thread.IsRunning());
    }
}

TEST (MACThread, SuspendAndResumeOnlyChangeTheState)
{
    RecordingHandler handler;
    CMACThread thread;
    thread.Initialize (&handler, 7, "worker", nullptr);
    EXPECT_EQ (thread.GetPriority(), 7u);
    thread.Start();
    ASSERT_TRUE (handler.waitFor ("start"));
    // The state turns to running only once OnStart has returned.
    while (thread.GetState() != CThread::kRunning)
        std::this_thread::yield();
    thread.Suspend();
    EXPECT_EQ (thread.GetState(), CThread::kSuspended);
    thread.Resume();
    EXPECT_EQ (thread.GetState(), CThread::kRunning);
    thread.Suspend();
    thread.Stop(); // a suspended thread stops as well
    EXPECT_EQ (thread.GetState(), CThread::kStopped);
}

TEST (MACThread, DestructorStopsARunningThread)
{
    RecordingHandler handler;
    const auto tasksBefore = tasks();
    {
        CMACThread thread;
        thread.Initialize (&handler, "worker", nullptr);
        thread.Start();
        ASSERT_TRUE (handler.waitFor ("start"));
    }
    EXPECT_EQ (handler.names().back(), "poststop");
    EXPECT_EQ (tasksAddedSince (tasksBefore), 0);
}

TEST (ThreadManager, ListsRunningThreadsInStartOrder)
{
    RecordingHandler first, second;
    CThreadManager manager;
    CMACThread a, b;
    a.Initialize (&first, "a", &manager);
    b.Initialize (&second, "b", &manager);

    a.Start();
    ASSERT_TRUE (first.waitFor ("start"));
    b.Start();
    ASSERT_TRUE (second.waitFor ("start"));
    EXPECT_EQ (manager.GetCount(), 2u);
    EXPECT_EQ (manager.GetThread (0), &a);
    EXPECT_EQ (manager.GetThread (1), &b);
    EXPECT_EQ (manager.GetThread (2), nullptr);

    a.Stop();
    EXPECT_EQ (manager.GetCount(), 1u);
    EXPECT_EQ (manager.GetThread (0), &b);
    b.Stop();
    EXPECT_EQ (manager.GetCount(), 0u);
}
