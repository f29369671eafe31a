/*
 * Runs a whole CHAI against a test network manager, from connecting to shutdown, and checks its
 * two threads, health warnings, snapshot modes, watcher announcements and group changes. The
 * helpers look at it from outside: thread names come from /proc, messages from the manager's log.
 * Tests that count periodic messages stop the worker thread first and then move the manual clock
 * with Step, so that no pass but their own can run. Calls that stand for input from the network
 * are made between CHAILock and CHAIUnlock.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/ICHAI_Timer_NotificationHandler.h"
#include "chordplex/core/ICHAI_WatcherNotificationHandler.h"
#include "chordplex/core/ITimer.h"
#include "chordplex/core/Timer.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

using namespace CHAITest;
using CPCHAI::CCHAICore;
using H = CPNS::ICHAI_NotificationHandler;

namespace
{
// Lists the kernel's names for the threads of this process, one directory per thread under
// /proc/self/task. A thread that ends before its comm is opened gives an empty name, and a failed
// opendir an empty list; neither adds to the CHAI thread count.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (const dirent* entry = readdir (tasks))
        {
            // The entries . and .. are not threads.
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            names.push_back (name);
        }
        closedir (tasks);
    }
    return names;
}

// With position 0, rfind matches only at the start, so names that begin with CHAI are counted.
// Both thread names fit into the 15 characters Linux keeps.
std::size_t CHAIThreadCount()
{
    std::size_t n = 0;
    for (const auto& name : ThreadNames())
        n += name.rfind ("CHAI", 0) == 0 ? 1 : 0;
    return n;
}

// The reference count is read inside the callback, while the object still exists, and kept for a
// check after the shutdown.
struct DestroyedCounter : CPNS::IObject_NotificationHandler
{
    void OnObject_Destroyed (CPNS::IHookedObject* object) override
    {
        ++destroyed;
        hookCounterSeen = object->GetHookCounter();
    }
    int destroyed = 0;
    std::uint32_t hookCounterSeen = 0;
};

// The timers only have to exist and run; what they call does not matter.
struct NoTimer : CPNS::ICHAI_Timer_NotificationHandler
{
    void OnTimer (CPNS::ICHAI*, CPNS::ITimer*, std::uint64_t) override {}
};

// Holds copies of a warning's fields, so they can be compared after the walk through the log has
// ended.
struct ReceivedWarning
{
    CPNS::Endpoint source;
    std::uint16_t code;
    std::uint16_t level;
    std::string title;
    std::string text;
};

// Keeps the order in which the manager received the warnings, so a test can compare them by index.
// The log is not used up: asking again returns the earlier ones too.
std::vector<ReceivedWarning> WarningsReceived (const CPMGR::CTestNetworkManager& manager)
{
    std::vector<ReceivedWarning> warnings;
    ForEachReceivedMessage (manager,
                            [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                            {
                                if (const auto* w = dynamic_cast<const CPG::CCPMessage_HM_Warning*> (&m))
                                    warnings.push_back ({container.GetSource(), w->GetWarningCode(), w->GetLevel(),
                                                         w->GetTitle().GetText(), w->GetText().GetText()});
                            });
    return warnings;
}

// Lists signals of all codes in order of arrival, so a test that counts them has to clear the log
// first.
std::vector<std::uint16_t> SignalsBroadcast (const CPMGR::CTestNetworkManager& manager)
{
    std::vector<std::uint16_t> signals;
    ForEachReceivedMessage (manager,
                            [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                            {
                                if (const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m))
                                    signals.push_back (s->GetSignal());
                            });
    return signals;
}

// A CHAI on a test manager, not yet connected.
class CHAIRunning : public CHAIOnTestManager
{
};
} // namespace

// Goes through the same shutdown twice, with a manager that reads and with one that has stopped,
// because a connection that takes no more data must not keep a thread from being joined.
TEST (CHAILifecycle, shutdownJoinsBothThreadsAndReleasesEveryObjectAlsoWhenTheManagerStoppedReading)
{
    for (const bool managerReads : {true, false})
    {
        ManualClock clock;
        CPMGR::CTestNetworkManager manager;
        ASSERT_TRUE (manager.Start());
        CPMGR::CLocalManagerScript script (manager);
        auto* chai = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
        ASSERT_NE (chai, nullptr);
        ASSERT_EQ (chai->Connect(), 0u);
        // Both threads have to be up before the shutdown, or joining them would not be tested.
        ASSERT_TRUE (WaitUntil ([] { return CHAIThreadCount() == 2; }));

        // Both handlers have to outlive Shutdown, during which counter is told of each timer's
        // destruction.
        NoTimer quiet;
        DestroyedCounter counter;
        // The test does not release these timers, so their destruction is left to Shutdown.
        for (int i = 0; i < 3; ++i)
        {
            CPNS::ITimer* timer = chai->CreateTimer (&quiet);
            ASSERT_NE (timer, nullptr);
            timer->RegisterObjectNotificationHandler (&counter);
            timer->StartTimer (10, false);
        }
        EXPECT_EQ (chai->GetTrashCan().GetCount(), 4u) << "the timers and the CHAI's own device";

        if (! managerReads)
        {
            manager.SetReading (false);
            // Sends warnings of 1200 characters until one is refused with a nonzero result, so
            // that Shutdown meets a link that is full. The bound of 200000 ends the loop if no
            // refusal comes.
            const std::string text (1200, 'x');
            for (int i = 0; i < 200000 && chai->SendHealthWarning ({}, 1, 2, "full", text.c_str()) == 0; ++i)
            {
            }
        }
        chai->Shutdown();
        // A joined thread may linger in the task list until the kernel has reaped it.
        EXPECT_TRUE (WaitUntil ([] { return CHAIThreadCount() == 0; })) << (managerReads ? "reading" : "not reading");
        EXPECT_EQ (counter.destroyed, 3);
        EXPECT_EQ (counter.hookCounterSeen, 1u) << "destruction handlers see one reference";
    }
}

TEST_F (CHAIRunning, theWorkerAndTheReaderRunUnderTheirNames)
{
    // The worker runs from creation on, while the reader only starts with Connect; hence one
    // thread first and two afterwards.
    ASSERT_TRUE (WaitUntil ([] { return CHAIThreadCount() == 1; }));
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (WaitUntil ([] { return CHAIThreadCount() == 2; }));
    const auto names = ThreadNames();
    EXPECT_NE (std::find (names.begin(), names.end(), "CHAI Thread"), names.end());
    EXPECT_NE (std::find (names.begin(), names.end(), "CHAI TCPIPLink"), names.end());
}

TEST_F (CHAIRunning, healthWarningsCarryTheCHAIDevicesIdentityAndTheApplicationsName)
{
    const CPNS::DeviceID own = chai->GetCHAIDevice().GetDeviceID__();
    ASSERT_TRUE (own.IsBrandModel (1, 1)) << "the CHAI's own device";
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (manager.WaitForAccepted (1, kPatience));
    // Drops what arrived with the connection, so the log starts just before the warnings under
    // test.
    manager.ClearLog();
    chai->SetApplicationName ("VIMO");

    // An empty identity is replaced by the CHAI's own device while port 5 is kept. The next call
    // names a device, and that source goes out unchanged.
    EXPECT_EQ (chai->SendHealthWarning (CPNS::Endpoint ({}, 5), 0x10, 0x20, "Low battery", "left hand"), 0u);
    EXPECT_EQ (chai->SendHealthWarning (CPNS::Endpoint (CPNS::DeviceID (9, 8, 7, 0), 3), 0x11, 0x21, "Other", ""), 0u);
    // The health monitor is called directly here, so the test takes the lock itself;
    // SendHealthWarning is called without it.
    chai->CHAILock();
    chai->GetHealthMonitor().WarnTrashcanGrowing (22);
    chai->GetHealthMonitor().WarnTooManyDestinations (true, CPNS::DeviceID (9, 8, 7, 0), 4);
    chai->CHAIUnlock();
    // The CHAI device's own declaration traffic may come in between.
    ASSERT_TRUE (WaitUntil ([&] { return WarningsReceived (manager).size() >= 4; }));

    const auto warnings = WarningsReceived (manager);
    ASSERT_EQ (warnings.size(), 4u);
    EXPECT_EQ (warnings[0].source, CPNS::Endpoint (own, 5));
    EXPECT_EQ (warnings[0].title, "Low battery [VIMO]");
    EXPECT_EQ (warnings[0].text, "left hand");
    EXPECT_EQ (warnings[0].code, 0x10);
    EXPECT_EQ (warnings[0].level, 0x20);
    EXPECT_EQ (warnings[1].source, CPNS::Endpoint (CPNS::DeviceID (9, 8, 7, 0), 3));

    // Code, level and wording come from the monitor itself. The 22 passed in turns up in the text
    // as the number of objects.
    EXPECT_EQ (warnings[2].code, 0x3000);
    EXPECT_EQ (warnings[2].level, 0x2000);
    EXPECT_EQ (warnings[2].title, "Trashcan issue [VIMO]");
    EXPECT_EQ (warnings[2].text, "Trashcan seems to be growing out of control (22 objects). Please check "
                                 "application source code for missing Release() on hooked object!");
    EXPECT_EQ (warnings[3].code, 0x7101);
    EXPECT_EQ (warnings[3].title, "Too many recording destination [VIMO]");
    // The source is the device and port handed to the monitor, not the CHAI's own device.
    EXPECT_EQ (warnings[3].source, CPNS::Endpoint (CPNS::DeviceID (9, 8, 7, 0), 4));

    // Without a link nothing is handed over.
    chai->Disconnect();
    EXPECT_EQ (chai->SendHealthWarning ({}, 1, 1, "x", "y"), 1u);
}

TEST_F (CHAIRunning, snapshotModesStartOnceEndOnTheirSignalOrExpireWithoutTheirInitiator)
{
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (manager.WaitForAccepted (1, kPatience));
    // With the worker stopped, a pass runs only inside Step, so the announcements can be counted
    // exactly.
    chai->GetThread().Stop();
    manager.ClearLog();
    events.Clear();
    // Waits for at least count signals but returns all that have arrived, so a surplus shows up in
    // the caller's comparison.
    auto broadcast = [&] (std::size_t count)
    {
        EXPECT_TRUE (WaitUntil ([&] { return SignalsBroadcast (manager).size() >= count; }));
        return SignalsBroadcast (manager);
    };

    // Starting a mode only sends its signal. The test then plays the signal's return by calling
    // OnSnapshotModeStart.
    EXPECT_EQ (chai->StartSnapshotMode1(), 0u);
    EXPECT_EQ (broadcast (1), (std::vector<std::uint16_t>{CCHAICore::kSnapshotMode1Start}));
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 0u) << "the mode begins when its signal comes back";
    chai->CHAILock();
    chai->OnSnapshotModeStart (1);
    chai->CHAIUnlock();
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 1u);
    // While one mode is active, starting the other is refused as well.
    EXPECT_EQ (chai->StartSnapshotMode2(), CCHAICore::kSnapshotActive);

    // The initiator keeps announcing it.
    for (int i = 0; i < 5; ++i)
        Step (*chai, clock, 1001);
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 1u);
    // The start signal plus one announcement for each of the five steps makes six. Mode 1 has by
    // then outlasted the two seconds after which an unannounced mode ends.
    const auto announced = broadcast (6);
    EXPECT_EQ (std::count (announced.begin(), announced.end(), CCHAICore::kSnapshotMode1Start), 6);

    chai->StopSnapshotMode();
    // The stop signal is the seventh since the log was cleared, so it has to be the last in the
    // list.
    EXPECT_EQ (broadcast (7).back(), CCHAICore::kSnapshotMode1Stop);
    chai->CHAILock();
    chai->OnSnapshotModeStop (1);
    // Another CHAI's mode 2 ends two seconds after its last announcement.
    chai->OnSnapshotModeStart (2);
    chai->CHAIUnlock();
    // After 1001 ms mode 2 still holds; after 2002 ms the two seconds are over and it ends without
    // a stop signal.
    Step (*chai, clock, 1001);
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 2u);
    Step (*chai, clock, 1001);
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 0u);
    // Each start and each end is told once, although mode 1 was announced six times.
    EXPECT_EQ (events.Codes(), (std::vector<std::uint32_t>{H::kSnapshotMode1Started, H::kSnapshotMode1Ended,
                                                           H::kSnapshotMode2Started, H::kSnapshotMode2Ended}));
}

namespace
{
// A watcher only has to be registered for the mask to go out, so the callbacks do nothing.
struct QuietWatcher : CPNS::ICHAI_WatcherNotificationHandler
{
    void OnWatch_OutputsChanged (const CPNS::DeviceID&, std::uint16_t) override {}
    void OnWatch_InputsChanged (const CPNS::DeviceID&, std::uint16_t) override {}
    void OnWatch_OutputChanged (const CPNS::Endpoint&) override {}
    void OnWatch_DeviceChanged (const CPNS::DeviceID&, std::uint16_t) override {}
    void OnWatch_DeviceStateChanged (const CPNS::DeviceID&, std::uint16_t) override {}
    void OnWatch_DeviceEvent (const CPNS::DeviceID&, std::uint16_t) override {}
};
} // namespace

TEST_F (CHAIRunning, aCHAIWithWatchersAnnouncesItsMaskEverySecondWhileConnected)
{
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
    // From here on every pass is the test's own.
    chai->GetThread().Stop();
    QuietWatcher first, second;
    chai->RegisterWatcherNotificationHandler (0x3, &first);
    // The later mask replaces the earlier one: 0x5 is announced, not 0x3 | 0x5 = 0x7.
    chai->RegisterWatcherNotificationHandler (0x5, &second); // one mask for all watchers

    // Collects the masks announced so far, which travel as argument 1 of the watch registration
    // signal. Other signals in the log are passed over.
    auto masks = [&]
    {
        std::vector<std::uint16_t> found;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                    if (s != nullptr && s->GetSignal() == CCHAICore::kWatchRegistration)
                                        found.push_back (s->GetArgument (1));
                                });
        return found;
    };
    // Each step moves the clock just past one second, so three steps give three announcements.
    for (int i = 0; i < 3; ++i)
        Step (*chai, clock, 1001);
    EXPECT_TRUE (WaitUntil ([&] { return masks().size() == 3; }));
    EXPECT_EQ (masks(), (std::vector<std::uint16_t>{0x5, 0x5, 0x5}));

    chai->UnregisterWatcherNotificationHandler (&first);
    chai->UnregisterWatcherNotificationHandler (&second);
    // With a watcher left, this step would bring a fourth announcement. That none comes can only
    // be shown by waiting in real time, here for 200 ms.
    Step (*chai, clock, 1001);
    EXPECT_FALSE (WaitUntil ([&] { return masks().size() > 3; }, 200ms)) << "no watcher, no announcement";
}

TEST_F (CHAIRunning, groupsSetFromTheNetworkAreToldAndRedeclared)
{
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
    // Counts the declarations sent with the modified code, leaving out first declarations if their
    // code differs.
    const auto modifications = [&]
    { return MessagesCount (manager, CPG::CCPMessage_LM_DeviceDeclaredOrModified::modifiedCode); };
    // Connecting may already have put such messages into the log, so only an increase counts.
    const std::size_t before = modifications();
    // Plays a value arriving from the network, which is set with the CHAI's lock held.
    chai->CHAILock();
    chai->SetNetworkValue (0x4);
    chai->CHAIUnlock();
    EXPECT_EQ (chai->GetCHAIGroups(), 0x4u);
    // The event has been told by the time the lock is given back, so it is checked without a wait.
    // The new declaration still has to cross the link, so that one is waited for.
    EXPECT_EQ (events.Count (CPNS::ICHAI_NotificationHandler::kCHAIGroupsChanged), 1u);
    EXPECT_TRUE (WaitUntil ([&] { return modifications() > before; })) << "the CHAI device declared again";
}
