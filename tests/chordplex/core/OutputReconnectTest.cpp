/*
 * Checks what an output and its device put on the network when a destination is lost, restarts or
 * is renumbered, how incoming containers are charged to flow control, and how port capabilities
 * end up in the declaration words. The tests send containers through the scripted manager, step
 * the test clock or poll until an effect shows, and then count what the manager or the simulated
 * peer recorded. Those records accumulate, so a test either compares running totals or clears the
 * peer first. Messages are built and serialized under the CHAI lock.
 */
#include "OutputTestSupport.h"

#include "chordplex/core/DeviceServiceHandler.h"
#include "chordplex/core/Input.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace CHAITest;
using namespace OutputTest;
using CPCHAI::CBaseLocalDevice;

namespace
{
// Service-device messages from `from` that address `to`.
std::size_t ServiceDeviceMessages (const CPMGR::CTestNetworkManager& manager, std::uint16_t code,
                                   const CPNS::DeviceID& from, const CPNS::DeviceID& to)
{
    // The total covers what the manager has received since the test began, so callers compare with
    // absolute counts, not with the change since their last call.
    std::size_t n = 0;
    ForEachReceivedMessage (manager,
                            [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic& m)
                            {
                                const auto* s = dynamic_cast<const CPG::CCPMessage_SM_ServiceDevice*> (&m);
                                // The conditional takes the whole && chain as its condition. The
                                // null test comes first, so GetService is not reached for other
                                // message types.
                                n += s != nullptr && s->GetService() == code && c.GetSource().deviceID == from &&
                                             c.GetDestinations().ContainsDeviceID (to)
                                         ? 1
                                         : 0;
                            });
    return n;
}

// Connects (0x37C4 with an internal control) whose destinations list `e`.
std::size_t ConnectsTo (const CPMGR::CRemotePeer& peer, const CPNS::Endpoint& e)
{
    // Counts occurrences of the endpoint, not messages: a connect that listed it twice would add
    // 2. CRemotePeer::Clear starts the count again.
    std::size_t n = 0;
    for (const auto& m : peer.GetAppMessages())
        if (m.headerWord == CPCHAI::CFlowControl::kReportContainerHeader &&
            (m.kindByte & 0x3F) == CAppInternalControlMessage::kKind)
            n += (std::size_t)std::count (m.destinations.begin(), m.destinations.end(), e);
    return n;
}

using Reachability = OutputOnTestManager;

TEST_F (Reachability, ReachableDestinationDevicesAreAskedWhetherTheyStillHearUsAndWaitingOnesWhetherTheyAreThere)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    // The query depends on the device's periodic work, so the clock has to be stepped; 4000 is the
    // limit after which the expectation below fails.
    StepUntil (*chai, clock, 4000,
               [&] { return ServiceDeviceMessages (manager, 1, device->GetIdentity(), kPeer) > 0; });
    EXPECT_GT (ServiceDeviceMessages (manager, 1, device->GetIdentity(), kPeer), 0u);
    // Because the count is cumulative, this also rules out a code 2 query in the short time before
    // the peer became reachable.
    EXPECT_EQ (ServiceDeviceMessages (manager, 2, device->GetIdentity(), kPeer), 0u);

    // Lost: now it is a waiting device, asked with code 2 about once a second.
    CPG::CCPContainerMessage discarded;
    discarded.AddSM_DeviceDiscarded (kPeer, 1);
    ASSERT_TRUE (script.SendContainer (discarded));
    // The steps below must start only after the loss was processed, or they would run while the
    // peer still counts as reachable.
    ASSERT_TRUE (WaitUntil ([&] { return told.Has (Change::kUnreachable); }));
    StepUntil (*chai, clock, 3000,
               [&] { return ServiceDeviceMessages (manager, 2, device->GetIdentity(), kPeer) > 0; });
    EXPECT_GT (ServiceDeviceMessages (manager, 2, device->GetIdentity(), kPeer), 0u);
}

TEST_F (Reachability, ADestinationDeviceThatLostUsGetsTheConnectAgainThoughItNeverSeemedGone)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    // The first connect has to arrive before the loop clears the peer. Arriving later, it would be
    // taken for the reconnect that the first case waits for.
    ASSERT_TRUE (peer.WaitForAppMessages (1));

    // Each while the peer is still reachable to us: its answer says it lost us, or it restarted and declared anew.
    CPG::CCPContainerMessage notASource;
    // This answer names the peer as its subject and is addressed to our device, while the
    // declaration further down gets no target.
    notASource.AddSM_ServiceDevice (0, kPeer, CBaseLocalDevice::kServiceNotASource);
    notASource.AddSingleTarget (device->GetIdentity());
    CPG::CCPContainerMessage declared;
    declared.AddSM_DeviceDeclaration (0xF0, kPeer, {}, {}, "Peer", "Machine");
    const std::pair<const char*, CPG::CCPContainerMessage*> cases[] = {{"not a source", &notASource},
                                                                       {"declared anew", &declared}};
    for (const auto& [what, container] : cases)
    {
        // Both records are emptied for each case, so that exactly one connect and a fresh
        // kReachableAgain can only come from the container sent next.
        peer.Clear();
        told.Clear();
        ASSERT_TRUE (script.SendContainer (*container)) << what;
        ASSERT_TRUE (WaitUntil ([&] { return ConnectsTo (peer, kPeerInput) == 1; })) << what;
        EXPECT_TRUE (told.Has (Change::kReachableAgain)) << what;
        // The destination stays enabled throughout: the reconnect does not depend on an
        // unreachable notice coming first.
        EXPECT_TRUE (Reachable()) << what;
    }
}

// The same question is asked twice, before and after an input of the device is connected to the
// peer. Only the first may be answered with kServiceNotASource, so the cumulative count is 1 both
// times.
TEST_F (Reachability, ASenderAskingWhetherWeHearItIsToldSoOnlyWhenNoInputHasItAsASource)
{
    auto askReachable = [&]
    {
        CPG::CCPContainerMessage ask;
        ask.AddSM_ServiceDevice (0, kPeer, CBaseLocalDevice::kServiceAskReachable);
        ask.AddSingleTarget (device->GetIdentity());
        ASSERT_TRUE (script.SendContainer (ask));
        // Sync returns once a later query was answered, so the ask has been handled by then.
        // Without it, a missing answer could just mean a late one.
        Sync();
    };
    askReachable();
    EXPECT_EQ (ServiceDeviceMessages (manager, CBaseLocalDevice::kServiceNotASource, device->GetIdentity(), kPeer), 1u);

    // The peer's output connects to an input of ours: from now on we hear it.
    auto* input = dynamic_cast<CPCHAI::CInput*> (device->AddInput ("In", 0, CPNS::SectionID()));
    ASSERT_NE (input, nullptr);
    CPG::CCPContainerMessage connect;
    connect.SetHeaderWord (CPCHAI::CFlowControl::kReportContainerHeader);
    // Port 3 on the peer acts as the sending output here; the connect makes it a source of the new
    // input.
    connect.SetSource (CPNS::Endpoint (kPeer, 3));
    connect.AddSingleTarget (CPNS::Endpoint (device->GetIdentity(), input->GetInputID()));
    chai->CHAILock();
    auto* message = CAppInternalControlMessage::CreateConnect (chai, 1);
    std::uint16_t size = 0;
    ASSERT_TRUE (message->SerializeTo (connect, size));
    message->Release();
    chai->CHAIUnlock();
    ASSERT_TRUE (script.SendContainer (connect));
    Sync();
    askReachable();
    // Still 1: the second ask added no answer, because an input now has the peer as a source.
    EXPECT_EQ (ServiceDeviceMessages (manager, CBaseLocalDevice::kServiceNotASource, device->GetIdentity(), kPeer), 1u);
}

using FlowCharge = OutputOnTestManager;

TEST_F (FlowCharge, RecordingCopiesAreChargedToIncomingFlowLikeDeliveredMessages)
{
    const CPNS::Endpoint ours (device->GetIdentity(), 0);
    // An endpoint on another device, so a container listing only this as destination concerns us
    // through its recording list alone.
    const CPNS::Endpoint elsewhere (CPNS::DeviceID (0x7777, 1, 1, 0), 0);
    struct Case
    {
        const char* what;
        std::vector<CPNS::Endpoint> destinations, recording;
        std::uint16_t consumed; // a modifier's payload is 32 bytes
    };
    const Case cases[] = {
        {"delivered", {ours}, {}, 32},
        {"a recording copy only", {elsewhere}, {ours}, 32},
        {"delivered and recorded", {ours}, {ours}, 64},
    };
    chai->CHAILock();
    // The capacity set here comes back as D0 in each report, which is how the test recognises it
    // below.
    chai->GetFlowControl().SetIncomingCapacity (400);
    chai->CHAIUnlock();
    // The peer is not cleared between cases and the output has no destination, hence no connects:
    // the peer's messages are the reports alone, and case n waits for n of them.
    std::size_t reports = 0;
    for (const Case& c : cases)
    {
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (0x3784);
        container.SetSource (kPeerInput);
        // The list is reserved for its exact size before endpoints are added; 0 means the
        // reservation succeeded. The recording list follows the same order.
        ASSERT_EQ (container.InitializeDestinations ((std::uint16_t)c.destinations.size()), 0u);
        for (const CPNS::Endpoint& e : c.destinations)
            container.AddDestination (e);
        if (! c.recording.empty())
        {
            ASSERT_EQ (container.InitializeRecordingDestinations ((std::uint16_t)c.recording.size()), 0u);
            for (const CPNS::Endpoint& e : c.recording)
                container.AddRecordingDestination (e);
        }
        chai->CHAILock();
        auto* value = CPCHAI::CAppModifierMessage::Create (chai);
        std::uint16_t size = 0;
        ASSERT_TRUE (value->SerializeTo (container, size));
        value->Release();
        chai->CHAIUnlock();
        ASSERT_TRUE (script.SendContainer (container));
        ASSERT_TRUE (peer.WaitForAppMessages (++reports)) << c.what;

        // The newest message belongs to the current case, since each case waits for its own report
        // before the next container goes out.
        const auto report = peer.GetAppMessages().back();
        ASSERT_EQ (report.kindByte & 0x3F, CAppInternalControlMessage::kKind) << c.what;
        chai->CHAILock();
        auto* parsed = CAppInternalControlMessage::CreateFromPayload (
            chai, report.payload.data(), report.payload.data() + report.payload.size(), false, false);
        ASSERT_NE (parsed, nullptr) << c.what;
        EXPECT_EQ (parsed->GetControlType(), CAppInternalControlMessage::flowControlReport) << c.what;
        // Consumption is stated per report, not as a running sum: the third case expects 64 (32
        // delivered plus 32 recorded), although 128 bytes were charged over the three cases.
        EXPECT_EQ (parsed->GetWord (2), c.consumed) << c.what;
        EXPECT_EQ (parsed->GetD0(), 400u) << c.what;
        parsed->Release();
        chai->CHAIUnlock();
    }
}

// Object level: what the outputs' capabilities make of the device's declaration words.
using Capabilities = OutputOnTestManager;

TEST_F (Capabilities, VisibleOutputsAndInputsMakeTheDeclarationWordsAndAPlainOutputMarksTheDevice)
{
    namespace W = CPG::DeclarationWord;
    // A separate device keeps the fixture's output "Out" from contributing to the words checked
    // here.
    auto* bare = dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (0x40, 1, 1, 0, 0, "Ports"));
    ASSERT_NE (bare, nullptr);
    chai->CHAILock();
    bare->CreateOutput ("plugged", 0x1);
    bare->CreateOutput ("internal", COutput::kInternal | 0x4);
    COutput* later = bare->CreateOutput ("later", 0x1);
    EXPECT_EQ (bare->GetOwnDeviceCapabilities() & CBaseLocalDevice::kHasOutputs, 0u)
        << "plugged and internal outputs leave the device word alone";
    // SetCapabilities replaces the old value: 0x1 gives way to 0x20, so this output is no longer
    // plugged, and the device word changes at once, without a call to UpdateCapabilities.
    later->SetCapabilities (0x20);
    EXPECT_EQ (later->GetCapabilities(), 0x20u);
    EXPECT_NE (bare->GetOwnDeviceCapabilities() & CBaseLocalDevice::kHasOutputs, 0u);
    EXPECT_NE (bare->GetDeviceCapabilities() & CBaseLocalDevice::kHasOutputs, 0u) << "before any declaration";

    bare->CreateOutput ("hidden", COutput::kHidden | 0x2);
    bare->AddInput ("in", 0x40, CPNS::SectionID());
    bare->AddInput ("hidden in", CPCHAI::CInput::kHidden | 0x80, CPNS::SectionID());
    // The ports added since the last check have to be gathered before the declaration words are
    // read.
    bare->UpdateCapabilities();
    const CPG::CDeclarationWords words = bare->GetDeclarationWords();
    // The plugged output gives 0x1 and "later" gives 0x20, together 0x21. The mask also lets
    // through 0x2 and kHidden, which must be absent, but leaves out the internal output's bits, so
    // those are not judged here.
    EXPECT_EQ (words[W::ownOutputCapabilities] & (0x1 | 0x20 | COutput::kHidden | 0x2), 0x21u)
        << "the hidden one is left out";
    EXPECT_EQ (words[W::outputCapabilities], words[W::ownOutputCapabilities]);
    // An exact comparison: the hidden input's 0x80 would make this 0xC0.
    EXPECT_EQ (words[W::ownInputCapabilities], 0x40u);
    EXPECT_EQ (words[W::inputCapabilities], 0x40u);
    // This mark can only come from "plugged", because "later" gave up its 0x1 above.
    EXPECT_NE (words[W::ownDeviceCapabilities] & CBaseLocalDevice::kHasPluggedPort, 0u) << "a plugged output";
    chai->CHAIUnlock();
}

// Devices made and given destinations before the CHAI connects, as the application does.
class DeclaredLater : public CHAIOnTestManager
{
protected:
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        // Has to be in place before Connect, when numbers are resolved: a device of model 2 is
        // then moved to duplicate number 7, while other models keep theirs.
        RaiseDuplicateOnResolution (script, 2, 7);
    }

    CBaseLocalDevice* Add (std::uint16_t model)
    {
        // The model decides the outcome: 2 is renumbered by the script, 4 is not. Both start with
        // duplicate number 3.
        return dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (model, 3, 1, 0, 0, "Dev"));
    }

    CPMGR::CRemotePeer peer{script, {kPeer}};
};

TEST_F (DeclaredLater, OnceDeclaredOutputsConnectAgainAndFollowTheirDeviceToItsNewNumber)
{
    CBaseLocalDevice* raised = Add (2);
    CBaseLocalDevice* kept = Add (4);
    ASSERT_NE (raised, nullptr);
    ASSERT_NE (kept, nullptr);
    // Taken as a copy before the connect, because the device's identity is different afterwards.
    const CPNS::DeviceID before = raised->GetIdentity();
    COutput* toPeer = kept->CreateOutput ("to peer", 0);
    COutput* both = raised->CreateOutput ("both", 0);
    // Destinations added while the link is down: their connects and probes go nowhere.
    toPeer->AddDestination (kPeerInput);
    both->AddDestination (kPeerInput);
    // These two endpoints lie on the device's own family, one on the device itself and one on its
    // module 1, both under the old number 3.
    both->AddDestination (CPNS::Endpoint (before, 0));
    both->AddRecordingDestination (CPNS::Endpoint (CPNS::DeviceID (before.brandID, before.modelID, 3, 1), 2));
    EXPECT_EQ (peer.GetAppMessageCount(), 0u);

    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
    // One connect is due from each of the two outputs, so two mean that both have reconnected.
    ASSERT_TRUE (WaitUntil ([&] { return ConnectsTo (peer, kPeerInput) >= 2; }));
    ASSERT_EQ (raised->GetIdentity().dupNumber, 7u);

    // The destinations on the device's own family follow it; the peer's stay.
    EXPECT_EQ (both->GetDestination (0), kPeerInput);
    const CPNS::DeviceID after = raised->GetIdentity();
    // Only the duplicate number changes, here from 3 to 7; module and port stay, so port 2 on
    // module 1 is still port 2 on module 1.
    EXPECT_EQ (both->GetDestination (1), CPNS::Endpoint (after, 0));
    EXPECT_EQ (both->GetRecordingDestination (0),
               CPNS::Endpoint (CPNS::DeviceID (after.brandID, after.modelID, 7, 1), 2));
    EXPECT_EQ (toPeer->GetDestination (0), kPeerInput);
    std::size_t fromKept = 0, fromRaised = 0;
    for (const auto& m : peer.GetAppMessages())
    {
        // The sources are compared with the outputs' present endpoints, so a connect sent under
        // the old number 3 would not be counted for the raised device.
        fromKept += m.source == toPeer->GetEndpoint() ? 1 : 0;
        fromRaised += m.source == both->GetEndpoint() ? 1 : 0;
    }
    EXPECT_EQ (fromKept, 1u);
    EXPECT_EQ (fromRaised, 1u) << "one reconnect for all of the output's destinations";
}

} // namespace
