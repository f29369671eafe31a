/*
 * Drives a CHAI against a test network manager and checks when it connects, settles, loses the
 * link and reconnects, and what it tells its handlers about declared devices. Two kinds of time
 * are in play: the CHAI's timers follow a manual clock that the tests step, while answers and
 * closed links arrive in real time and are waited for. A test therefore usually waits for the
 * event that comes over the link, then steps the clock until the timer under test fires. Counts
 * are mostly compared with a value read beforehand, because the recorders keep what earlier phases
 * produced.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "chordplex/runtime/SystemText.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace CHAITest;
using CPCHAI::CCHAICore;
using CPMGR::CLocalManagerScript;
using CPMGR::CTestNetworkManager;
using Codes = std::vector<std::uint32_t>;
using H = CPNS::ICHAI_NotificationHandler;

namespace
{
class CHAIConnection : public CHAIOnTestManager
{
protected:
    // Counts over all frames the manager has recorded, reconnects included, so a second connection
    // that asks again brings the result from 1 to 2.
    std::size_t VersionRequests() const
    {
        std::size_t n = 0;
        for (const auto& frame : manager.GetReceivedFrames())
            n += (std::size_t)std::count (frame.container.messageCodes.begin(), frame.container.messageCodes.end(),
                                          CPG::CCPMessage_LM_GetVNMInfoRequest::messageCode);
        return n;
    }

    // Connected, the CHAI device declared and the manager's version known: the first settle.
    void ConnectAndSettle()
    {
        // Baselines are read before connecting, so the helper also works for a second connection
        // in the same test, when the counts no longer start at zero.
        const std::uint64_t accepted = manager.GetAcceptedCount();
        const std::size_t connected = events.Count (H::kConnected);
        const std::size_t settled = events.Count (H::kNetworkSettled);
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (manager.WaitForAccepted (accepted + 1, kPatience));
        ASSERT_TRUE (events.WaitForCount (H::kConnected, connected + 1)) << "the resolution was answered";
        const std::size_t asked = VersionRequests();
        StepUntil (*chai, clock, 2000, [&] { return VersionRequests() > asked; });
        // Substate 3 is the wait for the manager's version. The answer comes over the link and not
        // from a timer, so this waits in real time; stepping the clock for the settle starts only
        // afterwards.
        ASSERT_TRUE (WaitUntil ([&] { return chai->GetSettleSubState() != 3; })) << "the version was answered";
        StepUntil (*chai, clock, 500, [&] { return events.Count (H::kNetworkSettled) > settled; });
        ASSERT_EQ (events.Count (H::kNetworkSettled), settled + 1);
    }

    // The manager announces a change; the settle that follows asks its version.
    void ChangeTheNetwork()
    {
        // The count is read before the announcement goes out; read later, it could already include
        // the event and the wait would run out.
        const std::size_t modified = events.Count (H::kNetworkModified);
        ASSERT_TRUE (script.SendNetworkModified());
        ASSERT_TRUE (events.WaitForCount (H::kNetworkModified, modified + 1));
    }
};
} // namespace

TEST_F (CHAIConnection, connectAsksTheManagersVersionOnceAndReportsEachSettledChange)
{
    ConnectAndSettle();
    EXPECT_EQ (events.Codes(), (Codes{H::kConnected, H::kNetworkSettled}));
    EXPECT_TRUE (chai->IsConnected());

    EXPECT_EQ (VersionRequests(), 1u);
    ChangeTheNetwork();
    // The count includes the settle from connecting, so 2 means exactly one more after the change.
    StepUntil (*chai, clock, 2000, [&] { return events.Count (H::kNetworkSettled) == 2; });
    EXPECT_EQ (events.Codes(), (Codes{H::kConnected, H::kNetworkSettled, H::kNetworkModified, H::kNetworkSettled}));

    std::uint16_t own = 0;
    std::uint16_t vnm = 0;
    chai->GetVersions (own, vnm);
    EXPECT_EQ (own, 0x1206);
    EXPECT_EQ (vnm, 0x1206);
    EXPECT_EQ (chai->GetVNMText(), "cpmanager");
    EXPECT_EQ (chai->GetVersionText(),
               CPNS::UTF8String ("CHAI: ") + CPG::VersionToText (0x1206) + " VNM: " + CPG::VersionToText (0x1206));

    // Known now: the next change settles without asking again.
    ChangeTheNetwork();
    StepUntil (*chai, clock, 2000, [&] { return events.Count (H::kNetworkSettled) == 3; });
    EXPECT_EQ (VersionRequests(), 1u);
}

TEST_F (CHAIConnection, aManagerOfVersion0x1100OrOlderIsReportedAndStillSettles)
{
    // 0x1100 is the newest version that is still reported as old, and 0x1101 the first that is
    // not.
    const struct
    {
        std::uint16_t version;
        std::size_t reports;
    } rows[] = {{0x1100, 1}, {0x0001, 1}, {0x1101, 0}};
    // Gives the first pass of the loop a live connection to drop, so that all rows go through the
    // same reconnect.
    ConnectAndSettle();
    for (const auto& row : rows)
    {
        auto settings = script.GetSettings();
        settings.version = row.version;
        script.SetSettings (settings);
        // A reconnect forgets the version.
        chai->Disconnect();
        // Clearing after the disconnect also removes the event it caused. Each row then expects
        // two settles, one from connecting and one from the change.
        events.Clear();
        ConnectAndSettle();
        ChangeTheNetwork();
        StepUntil (*chai, clock, 2000, [&] { return events.Count (H::kNetworkSettled) == 2; });
        // The row settles twice but expects at most one report, so an old manager must not be
        // reported again at the second settle.
        EXPECT_EQ (events.Count (H::kOldNetworkManager), row.reports) << std::hex << row.version;
        EXPECT_EQ (events.Count (H::kNetworkSettled), 2u) << std::hex << row.version;
    }
}

TEST_F (CHAIConnection, aVersionRequestNeverAnsweredLeavesTheSettleWaitingAndBlocksNothing)
{
    // The empty responder leaves the request without an answer. ConnectAndSettle cannot be used in
    // this test, since it waits for a settle that never comes.
    script.SetResponder (CPG::CCPMessage_LM_GetVNMInfoRequest::messageCode, {});
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (manager.WaitForAccepted (1, kPatience));
    StepUntil (*chai, clock, 2000, [&] { return VersionRequests() == 1; });
    // A predicate that stays false lets the full 10 seconds pass on the manual clock, long enough
    // to show that the request is not repeated.
    StepUntil (*chai, clock, 10000, [] { return false; });
    EXPECT_EQ (VersionRequests(), 1u);
    EXPECT_EQ (events.Count (H::kConnected), 1u);
    EXPECT_EQ (events.Count (H::kNetworkSettled), 0u);
    EXPECT_EQ (chai->GetSettleSubState(), 3u);
    std::uint16_t own = 0;
    std::uint16_t vnm = 0;
    chai->GetVersions (own, vnm);
    // While the answer is outstanding, the manager's version reads as this marker and not as a
    // real version.
    EXPECT_EQ (vnm, CCHAICore::kVersionRequested);

    // Everything else still works, and a reconnect asks again.
    EXPECT_EQ (chai->SendHealthWarning ({}, 1, 2, "t", "x"), 0u);
    chai->Disconnect();
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (manager.WaitForAccepted (2, kPatience));
    StepUntil (*chai, clock, 2000, [&] { return VersionRequests() == 2; });
    EXPECT_EQ (VersionRequests(), 2u);
    EXPECT_EQ (events.Count (H::kNetworkSettled), 0u);
}

TEST_F (CHAIConnection, aManagerThatClosesIsReportedWithin2sAndReconnected2To6sLater)
{
    ConnectAndSettle();
    const std::uint64_t accepted = manager.GetAcceptedCount();
    manager.CloseConnection();
    // The loss is first seen only as a state. The kDisconnected event follows from a timer, which
    // is why the clock is stepped below.
    ASSERT_TRUE (WaitUntil ([&] { return chai->GetState() == CCHAICore::kLinkClosed; }));
    EXPECT_FALSE (chai->IsConnected());

    const std::uint64_t closedAt = clock.NowMs();
    StepUntil (*chai, clock, 7000, [&] { return events.Count (H::kDisconnected) == 1; });
    ASSERT_EQ (events.Count (H::kDisconnected), 1u);
    // Both limits count from the moment the closed link was seen. The 50 ms above the 2 seconds
    // leaves room for a clock that moves in steps.
    EXPECT_LE (events.Events().back().atMs - closedAt, 2050u);
    EXPECT_EQ (chai->GetState(), CCHAICore::kLost);

    StepUntil (*chai, clock, 7000, [&] { return chai->GetState() != CCHAICore::kLost; });
    const std::uint64_t reconnectedAfter = chai->GetLastConnectMs() - closedAt;
    EXPECT_GE (reconnectedAfter, 2000u);
    EXPECT_LE (reconnectedAfter, 6100u);
    EXPECT_TRUE (events.WaitForCount (H::kConnected, 2));
    EXPECT_TRUE (manager.WaitForAccepted (accepted + 1, kPatience));
    EXPECT_TRUE (chai->IsConnected());
}

TEST_F (CHAIConnection, withNoListenerAConnectIsTriedAboutEvery4s)
{
    manager.SetRefuseConnections (true);
    // The failed attempt returns 1 but leaves the state at kConnecting, so the CHAI goes on trying
    // without another call to Connect.
    EXPECT_EQ (chai->Connect(), 1u);
    EXPECT_EQ (chai->GetState(), CCHAICore::kConnecting);

    // The list starts with the attempt made by Connect itself. The loop then covers 400 steps of
    // 50 ms, or 20 seconds; even at the longest allowed gap of 6100 ms, three retries fit into
    // 18300 ms, which gives the four attempts required below.
    std::vector<std::uint32_t> attempts{chai->GetLastConnectMs()};
    for (int i = 0; i < 400; ++i)
    {
        Step (*chai, clock, 50);
        if (chai->GetLastConnectMs() != attempts.back())
            attempts.push_back (chai->GetLastConnectMs());
    }
    ASSERT_GE (attempts.size(), 4u);
    for (std::size_t i = 1; i < attempts.size(); ++i)
    {
        EXPECT_GT (attempts[i] - attempts[i - 1], 4000u);
        EXPECT_LE (attempts[i] - attempts[i - 1], 6100u);
    }
    EXPECT_EQ (chai->GetState(), CCHAICore::kConnecting);
    EXPECT_TRUE (events.Codes().empty()) << "nothing is reported until it connects";

    manager.SetRefuseConnections (false);
    StepUntil (*chai, clock, 7000, [&] { return manager.GetAcceptedCount() == 1; });
    EXPECT_TRUE (events.WaitForCount (H::kConnected, 1));
}

TEST_F (CHAIConnection, disconnectReportsOnceAndStaysDisconnected)
{
    ConnectAndSettle();
    chai->Disconnect();
    EXPECT_EQ (chai->GetState(), CCHAICore::kDisconnected);
    EXPECT_TRUE (manager.WaitForClientGone (kPatience));
    EXPECT_EQ (events.Count (H::kDisconnected), 1u);

    chai->Disconnect();
    // Ten seconds is well past the 6 seconds within which a lost link is reconnected, so an
    // unwanted retry would show up in the accepted count.
    StepUntil (*chai, clock, 10000, [] { return false; });
    EXPECT_EQ (events.Count (H::kDisconnected), 1u);
    EXPECT_EQ (chai->GetState(), CCHAICore::kDisconnected);
    EXPECT_EQ (manager.GetAcceptedCount(), 1u);
}

TEST_F (CHAIConnection, connectWhileConnectedReportsNothingNew)
{
    ConnectAndSettle();
    const auto before = events.Codes();
    EXPECT_EQ (chai->Connect(), 0u);
    EXPECT_EQ (events.Codes(), before);
    EXPECT_EQ (manager.GetAcceptedCount(), 1u);
}

TEST_F (CHAIConnection, aManagerThatStopsReadingCostsOneBoundedSendThenTheCHAIReconnects)
{
    ConnectAndSettle();
    manager.SetReading (false);

    std::uint32_t result = 0;
    auto slowest = std::chrono::steady_clock::duration::zero();
    const std::string text (1200, 'x');
    // The loop ends at the first send that fails. The cap only keeps the test finite if none does,
    // after 200000 texts of 1200 bytes, or 240 MB.
    for (int i = 0; i < 200000 && result == 0; ++i)
    {
        // A send that blocks costs real time, which the manual clock does not show, so the steady
        // clock measures it.
        const auto before = std::chrono::steady_clock::now();
        result = chai->SendHealthWarning ({}, 1, 2, "full", text.c_str());
        slowest = std::max (slowest, std::chrono::steady_clock::now() - before);
    }
    EXPECT_EQ (result, 1u);
    EXPECT_LT (slowest, 2s);

    // The link's own close notice moves the CHAI on; the API lock is free meanwhile.
    ASSERT_TRUE (WaitUntil ([&] { return chai->GetState() == CCHAICore::kLinkClosed; }));
    // The manager has to read again before the CHAI reconnects, because kConnected comes only once
    // the resolution request has been answered.
    manager.SetReading (true);
    StepUntil (*chai, clock, 7000, [&] { return chai->GetState() == CCHAICore::kConnecting || chai->IsConnected(); });
    EXPECT_TRUE (events.WaitForCount (H::kConnected, 2));
    EXPECT_EQ (events.Count (H::kDisconnected), 1u);
}

TEST (CHAIFrameCheck, aCHAIBuiltWithAnotherCheckConstantSpeaksOnlyToAManagerWithTheSame)
{
    constexpr std::uint32_t kOther = 0x1234ABCDu;
    for (const bool matching : {true, false})
    {
        ManualClock clock;
        CTestNetworkManager::Options managerOptions;
        managerOptions.checkConstant = matching ? kOther : CPG::kDefaultFrameCheckConstant;
        CTestNetworkManager manager (managerOptions);
        ASSERT_TRUE (manager.Start());
        auto options = TestOptions (manager.GetPort(), clock);
        options.frameCheckConstant = kOther;
        auto* chai = CPCHAI::CComputerCHAI::Create (options);
        ASSERT_NE (chai, nullptr);
        // Declared after the clock and the manager, so it is destroyed before them, on an early
        // return from a failed assertion too.
        ShutdownGuard guard{chai};
        ASSERT_EQ (chai->Connect(), 0u);
        // The send succeeds in both rounds. A differing check constant shows only at the manager,
        // which then counts both frames as bad.
        EXPECT_EQ (chai->SendHealthWarning ({}, 1, 2, "t", "x"), 0u);
        // The CHAI device's resolution request and the warning.
        ASSERT_TRUE (WaitUntil ([&] { return manager.GetGoodFrameCount() + manager.GetBadFrameCount() == 2; }));
        EXPECT_EQ (manager.GetGoodFrameCount(), matching ? 2u : 0u);
    }
}

TEST_F (CHAIConnection, twoDeclarations150msApartGiveOneSettleReportMoreThan200msAfterTheSecond)
{
    ConnectAndSettle();
    auto declare = [&] (std::uint32_t duplicate)
    {
        CPG::CCPContainerMessage container;
        container.AddSM_DeviceDeclaration (0xF0, CPNS::DeviceID (0x44, 3, duplicate, 0), {}, CPG::CDeclarationWords{},
                                           "Synth", "studio");
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, container));
    };

    declare (1);
    // 150 ms is shorter than the quiet time of just over 200 ms, so the second declaration arrives
    // while the first is still waiting. If it did not restart the wait, the report would come
    // about 50 ms after it and fail the lower limit below.
    Step (*chai, clock, 150);
    declare (2);
    const std::uint64_t secondAt = clock.NowMs();
    StepUntil (*chai, clock, 3000, [&] { return events.Count (H::kNetworkSettled) == 2; });
    ASSERT_EQ (events.Count (H::kNetworkSettled), 2u);
    const std::uint64_t settledAfter = events.Events().back().atMs - secondAt;
    EXPECT_GT (settledAfter, 200u);
    EXPECT_LT (settledAfter, 500u);
    // Two more seconds show that the first declaration does not produce a late report of its own.
    StepUntil (*chai, clock, 2000, [] { return false; });
    EXPECT_EQ (events.Count (H::kNetworkSettled), 2u);
}

namespace
{
// Declared devices as the application hears them; each proxy is kept until the fixture ends.
class DeclaredRecorder : public CPNS::ICHAI_NotificationHandler
{
public:
    struct Declared
    {
        std::uint32_t kind;
        CPNS::DeviceID device;
        std::string name;
        bool operator== (const Declared& other) const
        {
            return kind == other.kind && device == other.device && name == other.name;
        }
    };

    void OnCHAI_Event (CPNS::ICHAI*, std::uint32_t, const CPNS::Endpoint&) override {}
    void OnCHAI_DeviceDeclared (CPNS::ICHAI*, std::uint32_t kind, CPNS::IRemoteDevice* device) override
    {
        // The reference keeps the proxy alive after the callback returns; the fixture's TearDown
        // gives it back. One is taken per call, so a device declared twice is listed twice and
        // released twice.
        device->Acquire();
        // The ID and name are copied as they are now, so a later rename does not change an earlier
        // entry even though both share one proxy.
        seen.push_back ({kind, device->GetDeviceID(), device->GetName().GetText()});
        proxies.push_back (device);
    }
    void OnCHAI_DeviceRemoved (CPNS::ICHAI*, const CPNS::Endpoint&, std::uint32_t) override {}
    void OnCHAI_DeviceIdentityChanged (CPNS::ICHAI*, const CPNS::DeviceID&, const CPNS::DeviceID&) override {}
    void OnCHAI_HealthWarning (CPNS::ICHAI*, const CPNS::Endpoint&, std::uint16_t, std::uint16_t,
                               const CPNS::UTF8String&, const CPNS::UTF8String&) override
    {
    }

    // Written on the CHAI thread; read by the test once a marker came back after the declarations.
    std::vector<Declared> seen;
    std::vector<CPNS::IRemoteDevice*> proxies;
};

const CPNS::DeviceID kSynth (0x44, 3, 1, 0);
const CPNS::DeviceID kOtherSynth (0x44, 3, 2, 0);

class DeclaredDevices : public CHAIConnection
{
protected:
    void SetUp() override
    {
        CHAIConnection::SetUp();
        chai->RegisterNotificationHandler (&declared);
    }
    void TearDown() override
    {
        // The proxies go before the CHAI.
        if (chai != nullptr)
        {
            // Unregistering comes first so that no further declaration adds a proxy while the list
            // is being released. The base TearDown has to stay last, since the release still needs
            // the CHAI's mutex.
            chai->UnregisterNotificationHandler (&declared);
            CPG::CMACMutexLock lock (chai->GetMutex());
            for (CPNS::IRemoteDevice* proxy : declared.proxies)
                proxy->Release();
            declared.proxies.clear();
        }
        CHAIConnection::TearDown();
    }

    // The container carries groups 0, which every CHAI takes; the declaration its own groups.
    void Declare (std::uint8_t kind, const CPNS::DeviceID& device, const char* name, std::uint32_t groups = 0,
                  const CPNS::DeviceID& parent = {})
    {
        CPG::CDeclarationWords words{};
        words[CPG::DeclarationWord::chaiGroups] = groups;
        CPG::CCPContainerMessage container;
        container.AddSM_DeviceDeclaration (kind, device, parent, words, name, "studio");
        container.SetCHAIGroups (0);
        // Returns only after the declaration has been dispatched, which lets a test read the
        // recorder directly afterwards.
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, container));
    }

    // The index follows the order of the callbacks, not of the devices. An index with no proxy
    // throws from at() and fails the test.
    bool IsValid (std::size_t proxy)
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        return declared.proxies.at (proxy)->IsValid();
    }

    DeclaredRecorder declared;
};
} // namespace

TEST_F (DeclaredDevices, eachDeclarationIsToldWithItsKindButNeitherACHAIsDeviceNorOneOfOurOwn)
{
    CPNS::ILocalDevice* vimo = chai->AddLocalDevice (2, 3, 1, 0x5, 0, "VIMO");
    ASSERT_NE (vimo, nullptr);
    ConnectAndSettle();
    const CPNS::DeviceID own = vimo->GetDeviceID();
    const CPNS::DeviceID voice (0x44, 3, 1, 2);

    Declare (0xF0, kSynth, "Synth");
    Declare (0xF1, kSynth, "Synth renamed");
    Declare (0xF4, voice, "Voice", 0, kSynth);
    // The last two declarations must leave no entry: one names a CHAI's device, the other the
    // local device added above.
    Declare (0xF0, CPNS::DeviceID (1, 1, 7, 0), "CHAI");
    Declare (0xF0, own, "VIMO");

    using D = DeclaredRecorder::Declared;
    EXPECT_EQ (declared.seen,
               (std::vector<D>{{0, kSynth, "Synth"}, {1, kSynth, "Synth renamed"}, {2, voice, "Voice"}}));
    ASSERT_EQ (declared.proxies.size(), 3u);
    EXPECT_EQ (declared.proxies[0], declared.proxies[1]) << "a device the CHAI knows keeps its proxy";
    EXPECT_TRUE (IsValid (2));
}

TEST_F (DeclaredDevices, aDeviceThatMovesToGroupsWeDoNotShareIsGoneForItsProxy)
{
    chai->SetCHAIGroups (0x1);
    ConnectAndSettle();
    Declare (0xF0, kSynth, "Synth", 0x1);
    ASSERT_EQ (declared.proxies.size(), 1u);
    EXPECT_TRUE (IsValid (0));
    // Groups are bit masks. 0x2 shares no bit with our 0x1, so the proxy turns invalid; 0x3 shares
    // bit 0 and makes the same proxy valid again.
    Declare (0xF1, kSynth, "Synth", 0x2);
    EXPECT_FALSE (IsValid (0));
    Declare (0xF1, kSynth, "Synth", 0x3);
    EXPECT_TRUE (IsValid (0));
}

TEST_F (DeclaredDevices, aNetworkChangeChecksEveryKnownDeviceOneASecondBeforeItSettles)
{
    ConnectAndSettle();
    Declare (0xF0, kSynth, "Synth");
    Declare (0xF0, kOtherSynth, "Synth");
    // Lets the settle caused by the two declarations pass first, so that the one counted below
    // belongs to the network change.
    StepUntil (*chai, clock, 2000, [&] { return events.Count (H::kNetworkSettled) == 2; });
    ASSERT_EQ (events.Count (H::kNetworkSettled), 2u);

    ChangeTheNetwork();
    // ChangeTheNetwork returns once kNetworkModified has been recorded, so the newest event gives
    // the time of the change.
    const std::uint64_t changedAt = events.Events().back().atMs;
    StepUntil (*chai, clock, 5000, [&] { return events.Count (H::kNetworkSettled) == 3; });
    ASSERT_EQ (events.Count (H::kNetworkSettled), 3u);
    EXPECT_GT (events.Events().back().atMs - changedAt, 1000u) << "two checks a second apart came first";

    std::vector<CPNS::DeviceID> checked;
    auto collect = [&]
    {
        // WaitUntil may call this many times and each call walks all received messages again, so
        // old results are dropped to avoid duplicates.
        checked.clear();
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_ServiceDevice*> (&m);
                                    if (s != nullptr && s->GetService() == 2 && c.GetDestinations().GetCount() == 1)
                                        checked.push_back (c.GetDestinations()[0].deviceID);
                                });
        return checked.size() >= 2;
    };
    ASSERT_TRUE (WaitUntil (collect));
    // The checks must come in the order of declaration, one per device; a repeated check would
    // make the list longer and fail the comparison.
    EXPECT_EQ (checked, (std::vector<CPNS::DeviceID>{kSynth, kOtherSynth}));
}
