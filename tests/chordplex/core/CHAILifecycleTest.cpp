#include "CHAITestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/ICHAI_Timer_NotificationHandler.h"
#include "chordplex/core/ITimer.h"
#include "chordplex/core/Timer.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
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
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (const dirent* entry = readdir (tasks))
        {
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

std::size_t CHAIThreadCount()
{
    std::size_t n = 0;
    for (const auto& name : ThreadNames())
        n += name.rfind ("CHAI", 0) == 0 ? 1 : 0;
    return n;
}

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

struct NoTimer : CPNS::ICHAI_Timer_NotificationHandler
{
    void OnTimer (CPNS::ICHAI*, CPNS::ITimer*, std::uint64_t) override {}
};

struct ReceivedWarning
{
    CPNS::Endpoint source;
    std::uint16_t code;
    std::uint16_t level;
    std::string title;
    std::string text;
};

std::vector<ReceivedWarning> WarningsReceived (const CPMGR::CTestNetworkManager& manager)
{
    std::vector<ReceivedWarning> warnings;
    for (const auto& frame : manager.GetReceivedFrames())
    {
        auto* blob = new CPG::CCPContainerMessageBlob();
        blob->Assign (frame.frame.payload.data(), (std::uint32_t)frame.frame.payload.size());
        CPG::CCPContainerMessage container;
        if (! container.AttachBlob (blob) || ! container.DeserializeMessages())
            continue;
        for (auto* m = container.GetMessages().GetFirst(); m != nullptr;
             m = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (m))
            if (const auto* w = dynamic_cast<const CPG::CCPMessage_HM_Warning*> (m))
                warnings.push_back ({container.GetSource(), w->GetWarningCode(), w->GetLevel(), w->GetTitle().GetText(),
                                     w->GetText().GetText()});
    }
    return warnings;
}
// A CHAI on a test manager, not yet connected.
class CHAIRunning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (manager.Start());
        chai = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
        ASSERT_NE (chai, nullptr);
    }
    void TearDown() override
    {
        if (chai != nullptr)
            chai->Shutdown();
    }

    ManualClock clock;
    CPMGR::CTestNetworkManager manager;
    CPCHAI::CComputerCHAI* chai = nullptr;
};
} // namespace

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
        ASSERT_TRUE (WaitUntil ([] { return CHAIThreadCount() == 2; }));

        NoTimer quiet;
        DestroyedCounter counter;
        for (int i = 0; i < 3; ++i)
        {
            CPNS::ITimer* timer = chai->CreateTimer (&quiet);
            ASSERT_NE (timer, nullptr);
            timer->RegisterObjectNotificationHandler (&counter);
            timer->StartTimer (10, false);
        }
        EXPECT_EQ (chai->GetTrashCan().GetCount(), 3u);

        if (! managerReads)
        {
            manager.SetReading (false);
            const std::string text (1200, 'x');
            for (int i = 0; i < 200000 && chai->SendHealthWarning ({}, 1, 2, "full", text.c_str()) == 0; ++i)
            {
            }
        }
        chai->Shutdown();
        EXPECT_EQ (CHAIThreadCount(), 0u) << (managerReads ? "reading" : "not reading");
        EXPECT_EQ (counter.destroyed, 3);
        EXPECT_EQ (counter.hookCounterSeen, 1u) << "destruction handlers see one reference";
    }
}

TEST_F (CHAIRunning, theWorkerAndTheReaderRunUnderTheirNames)
{
    ASSERT_TRUE (WaitUntil ([] { return CHAIThreadCount() == 1; }));
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (WaitUntil ([] { return CHAIThreadCount() == 2; }));
    const auto names = ThreadNames();
    EXPECT_NE (std::find (names.begin(), names.end(), "CHAI Thread"), names.end());
    EXPECT_NE (std::find (names.begin(), names.end(), "CHAI TCPIPLink"), names.end());
}

TEST_F (CHAIRunning, healthWarningsCarryTheCHAIDevicesIdentityAndTheApplicationsName)
{
    RecordingDevice own (CPNS::DeviceID (1, 1, 0x1234, 0));
    chai->GetCHAIDevice().Attach (&own);
    ASSERT_EQ (chai->Connect(), 0u);
    chai->SetApplicationName ("VIMO");

    EXPECT_EQ (chai->SendHealthWarning (CPNS::Endpoint ({}, 5), 0x10, 0x20, "Low battery", "left hand"), 0u);
    EXPECT_EQ (chai->SendHealthWarning (CPNS::Endpoint (CPNS::DeviceID (9, 8, 7, 0), 3), 0x11, 0x21, "Other", ""), 0u);
    chai->CHAILock();
    chai->GetHealthMonitor().WarnTrashcanGrowing (22);
    chai->GetHealthMonitor().WarnTooManyDestinations (true, CPNS::DeviceID (9, 8, 7, 0), 4);
    chai->CHAIUnlock();
    ASSERT_TRUE (manager.WaitForGoodFrames (4, kPatience));

    const auto warnings = WarningsReceived (manager);
    ASSERT_EQ (warnings.size(), 4u);
    EXPECT_EQ (warnings[0].source, CPNS::Endpoint (CPNS::DeviceID (1, 1, 0x1234, 0), 5));
    EXPECT_EQ (warnings[0].title, "Low battery [VIMO]");
    EXPECT_EQ (warnings[0].text, "left hand");
    EXPECT_EQ (warnings[0].code, 0x10);
    EXPECT_EQ (warnings[0].level, 0x20);
    EXPECT_EQ (warnings[1].source, CPNS::Endpoint (CPNS::DeviceID (9, 8, 7, 0), 3));

    EXPECT_EQ (warnings[2].code, 0x3000);
    EXPECT_EQ (warnings[2].level, 0x2000);
    EXPECT_EQ (warnings[2].title, "Trashcan issue [VIMO]");
    EXPECT_EQ (warnings[2].text, "Trashcan seems to be growing out of control (22 objects). Please check "
                                 "application source code for missing Release() on hooked object!");
    EXPECT_EQ (warnings[3].code, 0x7101);
    EXPECT_EQ (warnings[3].title, "Too many recording destination [VIMO]");
    EXPECT_EQ (warnings[3].source, CPNS::Endpoint (CPNS::DeviceID (9, 8, 7, 0), 4));

    // Without a link nothing is handed over.
    chai->Disconnect();
    EXPECT_EQ (chai->SendHealthWarning ({}, 1, 1, "x", "y"), 1u);
    chai->GetCHAIDevice().Attach (nullptr);
}

TEST_F (CHAIRunning, snapshotModesStartOnceEndOnTheirSignalOrExpireWithoutTheirInitiator)
{
    chai->GetThread().Stop();
    EventRecorder events;
    chai->RegisterNotificationHandler (&events);
    RecordingDevice own (CPNS::DeviceID (1, 1, 0x55, 0));
    chai->GetCHAIDevice().Attach (&own);

    EXPECT_EQ (chai->StartSnapshotMode1(), 0u);
    EXPECT_EQ (own.broadcast, (std::vector<std::uint16_t>{CCHAICore::kSnapshotMode1Start}));
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 0u) << "the mode begins when its signal comes back";
    chai->CHAILock();
    chai->OnSnapshotModeStart (1);
    chai->CHAIUnlock();
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 1u);
    EXPECT_EQ (chai->StartSnapshotMode2(), CCHAICore::kSnapshotActive);

    // The initiator keeps announcing it.
    for (int i = 0; i < 5; ++i)
        Step (*chai, clock, 1001);
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 1u);
    EXPECT_EQ (own.broadcast.size(), 6u);

    chai->StopSnapshotMode();
    EXPECT_EQ (own.broadcast.back(), CCHAICore::kSnapshotMode1Stop);
    chai->CHAILock();
    chai->OnSnapshotModeStop (1);
    // Another CHAI's mode 2 ends two seconds after its last announcement.
    chai->OnSnapshotModeStart (2);
    chai->CHAIUnlock();
    Step (*chai, clock, 1001);
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 2u);
    Step (*chai, clock, 1001);
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 0u);
    EXPECT_EQ (events.Codes(), (std::vector<std::uint32_t>{H::kSnapshotMode1Started, H::kSnapshotMode1Ended,
                                                           H::kSnapshotMode2Started, H::kSnapshotMode2Ended}));
    chai->GetCHAIDevice().Attach (nullptr);
}
