/*
 * Runs pipes against a test manager and checks who becomes a peer, what is delivered and what is
 * refused or held back. Two local pipes, a and b, talk to each other, and later tests add a
 * simulated remote peer whose probe answers can be switched off to keep a peer waiting. Recorders
 * log what each pipe tells its handler, and the tests compare those lines. Delivery between pipes
 * is asynchronous, so a test waits for a count or a state before it reads the log by index. Direct
 * calls that change reachability or tick a pipe are made with the CHAI's mutex held.
 */
#include "PipeTestSupport.h"

#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/IBaseLocalDevice_SignalNotificationHandler.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tools/cpmanager/RemotePeer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace PipeTest;
using Strings = std::vector<std::string>;

namespace
{
using Pipes = PipesOnTestManager;

TEST_F (Pipes, aDevicesPipesAreNumberedDownFromFFFEAndOnlyPipeNumbersFindThem)
{
    EXPECT_EQ (a->GetPipeID(), 0xFFFEu);
    auto* second = deviceA->AddPipe (true);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->GetPipeID(), 0xFFFDu);
    EXPECT_TRUE (second->IsSynapse());
    EXPECT_EQ (deviceA->GetPipeCount(), 2u);
    EXPECT_EQ (deviceA->GetFirstPipe(), a);
    EXPECT_EQ (deviceA->GetNextPipe (0xFFFE), second);
    EXPECT_EQ (deviceA->GetNextPipe (0xFFFD), nullptr);
    EXPECT_EQ (deviceA->FindPipe (0xFFFD), second);
    // 0x8000 and 0xFFFF lie just outside the range of pipe numbers, and 0x8001 is inside it but
    // not given out here. 0x7FFE is 0xFFFE without its top bit, so a lookup that ignored that bit
    // would wrongly find a.
    for (std::uint16_t number : {0x8000, 0x7FFE, 0xFFFF, 0x8001})
        EXPECT_EQ (deviceA->FindPipe (number), nullptr) << Hex (number);
    deviceA->RemoveAllPipes();
    EXPECT_EQ (deviceA->GetPipeCount(), 0u);
    EXPECT_EQ (deviceA->GetFirstPipe(), nullptr);
}

TEST_F (Pipes, theLastPipeADeviceTakesIs8001ForAPipeNumbered8000WouldBeUnreachable)
{
    CPNS::IPipe* last = nullptr;
    // Starts at 1 because the fixture already gave deviceB a pipe. Numbers run from 0xFFFE down to
    // 0x8001, which makes 0x7FFE or 32766 pipes; the next would be 0x8000, and AddPipe returns
    // null instead.
    for (std::uint32_t i = 1; i < CPCHAI::CPipeCollection::kMaxPipes; ++i)
        last = deviceB->AddPipe (false);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->GetPipeID(), 0x8001u);
    EXPECT_EQ (deviceB->FindPipe (0x8001), last);
    EXPECT_EQ (deviceB->AddPipe (false), nullptr);
    EXPECT_EQ (deviceB->GetPipeCount(), CPCHAI::CPipeCollection::kMaxPipes);
}

TEST_F (Pipes, twoLocalPipesConnectOverLoopBackAndMessagesCrossBothWays)
{
    // Only a adds a peer; b learns of it from the connect message, which is why both sides are
    // waited for.
    ASSERT_EQ (a->AddPeer (b->GetEndpoint()), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return AllReachable (*a, 1) && AllReachable (*b, 1); }));
    // Each side tells its new peer, and again once the peer's device answered its probe; the answering
    // connect finds the peer known.
    ASSERT_TRUE (WaitUntil ([&] { return seenA.Count() == 2 && seenB.Count() == 2; }));
    EXPECT_EQ (seenA.Seen(), Strings ({"up b:fffe", "up b:fffe"}));
    EXPECT_EQ (seenB.Seen(), Strings ({"up a:fffe", "up a:fffe"}));

    EXPECT_EQ (SendValue (*a, 0x1234), 0u);
    EXPECT_EQ (SendValue (*b, 0x4321), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return seenA.Count() == 3 && seenB.Count() == 3; }));
    // The two up entries take indexes 0 and 1, so the first message is entry 2. 8201 is the
    // modifier's object type in hex.
    EXPECT_EQ (seenB.Seen()[2], "message 8201 from a:fffe value 1234");
    EXPECT_EQ (seenA.Seen()[2], "message 8201 from b:fffe value 4321");

    ASSERT_EQ (a->RemovePeer (b->GetEndpoint()), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return b->GetPeerCount() == 0; }));
    EXPECT_EQ (seenA.Seen().back(), "down b:fffe");
    EXPECT_EQ (seenB.Seen().back(), "down a:fffe");
    EXPECT_EQ (SendValue (*a, 1), CPipe::kNoPeer);
}

TEST_F (Pipes, aSynapseRelaysWhatOnePeerSendsToTheOthersWithItsTimeStamp)
{
    PipeRecorder seenS;
    CPipe* s = AddPipe (*AddDevice (0x5), seenS, true);
    ASSERT_NE (s, nullptr);
    ASSERT_EQ (a->AddPeer (s->GetEndpoint()), 0u);
    ASSERT_EQ (b->AddPeer (s->GetEndpoint()), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return AllReachable (*s, 2) && AllReachable (*a, 1) && AllReachable (*b, 1); }));
    // The synapse logs four entries, two for each of its two peers, and all of them must be in
    // before the indexes used below hold.
    ASSERT_TRUE (WaitUntil ([&] { return seenA.Count() == 2 && seenB.Count() == 2 && seenS.Count() == 4; }));

    a->SetTimeStampSongPosition (96);
    EXPECT_EQ (SendValue (*a, 7), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return seenB.Count() == 3; }));
    // A relayed message names the synapse as its source, so B sees 5:fffe, while the synapse's own
    // handler still sees a:fffe. The song position 96 travels along unchanged.
    EXPECT_EQ (seenB.Seen()[2], "message 8201 from 5:fffe value 7 at 96");
    EXPECT_EQ (seenS.Seen().back(), "message 8201 from a:fffe value 7 at 96");
    // B's own message next goes to the synapse, which relays it to A alone; A never heard its own back.
    EXPECT_EQ (SendValue (*b, 8), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return seenA.Count() == 3; }));
    EXPECT_EQ (seenA.Seen().back(), "message 8201 from 5:fffe value 8");
    EXPECT_EQ (seenB.Count(), 3u);
}

TEST_F (Pipes, badPeersAndNumbersAreRefusedAndChangeNothing)
{
    // None of these lies in 0x8001 to 0xFFFE, so no peer is stored. A default device ID is refused
    // with the same result, even though its pipe number is in range.
    for (std::uint16_t number : {0x8000, 0x0003, 0x0000})
        EXPECT_EQ (a->AddPeer (CPNS::Endpoint (deviceB->GetIdentity(), number)), CPipe::kNotPipeNumber);
    EXPECT_EQ (a->AddPeer (CPNS::Endpoint (CPNS::DeviceID(), 0xFFFE)), CPipe::kNotPipeNumber);
    EXPECT_EQ (a->GetPeerCount(), 0u);
    EXPECT_EQ (a->RemovePeer (b->GetEndpoint()), CPipe::kNotPeer);
    EXPECT_EQ (a->KeepOnlyPeer (b->GetEndpoint()), CPipe::kNotPeer);
    EXPECT_EQ (SendValue (*a, 1), CPipe::kNoPeer);
    EXPECT_EQ (a->GetPeer (0), CPNS::Endpoint());

    // A 33rd peer does not fit and is not connected.
    std::vector<CPNS::DeviceID> devices;
    for (std::uint16_t i = 0; i < CPipe::kMaxPeers; ++i)
        devices.push_back (CPNS::DeviceID (0x77, 1, 1u + i, 0));
    CPMGR::CRemotePeer remote{script, devices};
    // Without answers to the probes the peers remain waiting, which is what makes the later send
    // return kWaitingOnly.
    remote.SetAnswersProbes (false);
    for (const CPNS::DeviceID& device : devices)
        ASSERT_EQ (a->AddPeer (CPNS::Endpoint (device, 0xFFFE)), 0u);
    ASSERT_TRUE (remote.WaitForAppMessages (CPipe::kMaxPeers));
    EXPECT_EQ (a->AddPeer (CPNS::Endpoint (CPNS::DeviceID (0x77, 1, 99, 0), 0xFFFE)), CPipe::kTooMany);
    EXPECT_EQ (a->GetPeerCount(), CPipe::kMaxPeers);
    EXPECT_EQ (SendValue (*a, 2), CPipe::kWaitingOnly) << "the 32 waiting peers still take it";
    // One connect went to each of the 32 peers and the value adds a single message, 33 in all: it
    // goes out once with 32 destinations, not once per peer.
    ASSERT_TRUE (remote.WaitForAppMessages (CPipe::kMaxPeers + 1));
    EXPECT_EQ (remote.GetAppMessages().back().destinations.size(), CPipe::kMaxPeers);
}

TEST_F (Pipes, messagesForAPipeNumberNoPipeHasAreDropped)
{
    const CPNS::Endpoint from (CPNS::DeviceID (0x77, 1, 1, 0), 0xFFFE);
    // 0xFFF0 is a possible pipe number that deviceA has not given out; the other two are outside
    // the range. In each case neither a value nor a connect may reach pipe a or make the sender
    // its peer.
    for (std::uint16_t number : {0xFFF0, 0x8000, 0xFFFF})
    {
        auto* value = CPCHAI::CAppModifierMessage::Create (chai);
        FromRemote (value, from, CPNS::Endpoint (deviceA->GetIdentity(), number));
        FromRemote (CPCHAI::CAppInternalControlMessage::CreateConnect (chai, 1), from,
                    CPNS::Endpoint (deviceA->GetIdentity(), number), CPCHAI::CFlowControl::kReportContainerHeader);
    }
    EXPECT_EQ (seenA.Count(), 0u);
    EXPECT_EQ (a->GetPeerCount(), 0u);
}

// A pipe of a device behind the test manager.
class PipeAndRemotePeer : public PipesOnTestManager
{
protected:
    // Model 0x10 is the part the recorder prints, so this device's pipe shows up in the logs as
    // 10:fffe.
    static inline const CPNS::DeviceID kRemote{0x2222, 0x10, 5, 0};
    static inline const CPNS::Endpoint kRemotePipe{kRemote, 0xFFFE};

    // The control types the remote peer received, in order.
    std::vector<std::uint8_t> ControlsAtRemote() const
    {
        std::vector<std::uint8_t> types;
        // The low six bits of the kind byte hold the kind, so the upper two are masked off. The
        // test for an empty payload has to come before payload[0] is read.
        for (const auto& m : remote.GetAppMessages())
            if ((m.kindByte & 0x3F) == CPCHAI::CAppInternalControlMessage::kKind && ! m.payload.empty())
                types.push_back (m.payload[0]);
        return types;
    }

    // A short sysex, unflushed: it goes at once as every large message does.
    std::uint32_t SendSysex (CPipe& pipe)
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        CPCHAI::CAppMIDISysex* sysex = CPCHAI::CAppMIDISysex::Create (chai);
        const std::uint8_t block[] = {0xF0, 0x7E, 0x01, 0xF7};
        sysex->SetBlock (0, sizeof block, block);
        const std::uint32_t result = pipe.SendMessage (sysex, false);
        // Gives back the reference from Create whatever the result was, so a refused sysex is not
        // leaked.
        sysex->Release();
        return result;
    }

    CPMGR::CRemotePeer remote{script, {kRemote}};
};

TEST_F (PipeAndRemotePeer, addingAPeerTwiceTellsOnceAndConnectsTwiceThenTheValueTravelsInAPipeContainer)
{
    remote.SetAnswersProbes (false);
    ASSERT_EQ (a->AddPeer (kRemotePipe), 0u);
    ASSERT_EQ (a->AddPeer (kRemotePipe), 0u);
    // The second add finds the peer known: it logs no second up entry, yet sends another connect,
    // so the remote peer gets two messages.
    EXPECT_EQ (seenA.Seen(), Strings ({"up 10:fffe"}));
    EXPECT_EQ (a->GetPeerCount(), 1u);
    ASSERT_TRUE (remote.WaitForAppMessages (2));
    for (const auto& connect : remote.GetAppMessages())
    {
        EXPECT_EQ (connect.headerWord, 0x37C4);
        EXPECT_EQ (connect.source, a->GetEndpoint());
        ASSERT_EQ (connect.destinations.size(), 1u);
        EXPECT_EQ (connect.destinations[0], kRemotePipe);
    }
    EXPECT_EQ (ControlsAtRemote(), (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_GE (remote.GetProbeCount(), 2u);
    {
        // As the probe's answer would.
        CPG::CMACMutexLock lock (chai->GetMutex());
        deviceA->MarkEndpointReachable (kRemotePipe, false, false);
    }
    ASSERT_TRUE (a->HasReachablePeer());
    EXPECT_EQ (seenA.Seen(), Strings ({"up 10:fffe", "up 10:fffe"})) << "the peer's device answered";

    EXPECT_EQ (SendValue (*a, 0x55), 0u);
    a->SetTimeStampSongPosition (12);
    EXPECT_EQ (SendValue (*a, 0x56), 0u);
    ASSERT_TRUE (remote.WaitForAppMessages (4));
    const auto sent = remote.GetAppMessages();
    // Messages 0 and 1 are the connects. The plain value goes out under header 0x3784, and the
    // song position adds bit 0x0020 to it, giving 0x37A4.
    EXPECT_EQ (sent[2].headerWord, 0x3784);
    EXPECT_EQ (sent[3].headerWord, 0x37A4);
    EXPECT_EQ (sent[3].kindByte & 0x3F, CPCHAI::CAppModifierMessage::kKind);
}

TEST_F (PipeAndRemotePeer, keepingOnlyTheReachablePeerDisconnectsTheOthersAndSignalsGoToWhoIsLeft)
{
    remote.SetAnswersProbes (false);
    ASSERT_EQ (a->AddPeer (kRemotePipe), 0u);
    ASSERT_EQ (a->AddPeer (b->GetEndpoint()), 0u);
    // The order of adding fixes the indexes: peer 0 is the remote pipe, still waiting, and peer 1
    // is b. A peer's disabled flag stays set for as long as it waits.
    ASSERT_TRUE (WaitUntil ([&] { return b->HasReachablePeer() && ! a->GetPeer (1).disabled; }));
    EXPECT_EQ (a->KeepOnlyPeer (kRemotePipe), CPipe::kNotPeer) << "still waiting";
    ASSERT_EQ (a->KeepOnlyPeer (b->GetEndpoint()), 0u);
    EXPECT_EQ (a->GetPeerCount(), 1u);
    EXPECT_EQ (a->GetPeer (0), b->GetEndpoint());
    EXPECT_EQ (seenA.Seen().back(), "down 10:fffe");
    ASSERT_TRUE (remote.WaitForAppMessages (2));
    EXPECT_EQ (ControlsAtRemote(), (std::vector<std::uint8_t>{0x00, 0x06}));

    struct SignalSeen : SeenLog, CPNS::IBaseLocalDevice_SignalNotificationHandler
    {
        void OnBaseLocalDevice_Signal (CPNS::IBaseLocalDevice*, std::uint16_t code, std::uint16_t v1, std::uint16_t,
                                       std::uint16_t, std::uint16_t v4, const CPNS::UTF8String&, const CPNS::Endpoint&,
                                       const CPNS::DeviceID& sender) override
        {
            // Logs the first and the last of the four values, so the 1, 2, 3, 4 sent below shows
            // as 1 and 4.
            Add (Hex (code) + " " + Hex (v1) + " " + Hex (v4) + " from " + Hex (sender.modelID));
        }
    } signals;
    deviceB->RegisterSignalNotificationHandler (&signals);
    // 0x1100 has bit 0x1000 set and is sent; 0x2100 lacks it and is refused, so only one signal
    // arrives at deviceB.
    EXPECT_EQ (a->SendSignal (0x2100, 1, 2, 3, 4, "", {}), CPipe::kNoRoutingBit);
    EXPECT_EQ (a->SendSignal (0x1100, 1, 2, 3, 4, "", {}), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return signals.Count() == 1; }));
    EXPECT_EQ (signals.Seen()[0], "1100 1 4 from a");
    deviceB->UnregisterSignalNotificationHandler (&signals);
    ASSERT_EQ (a->RemovePeer (b->GetEndpoint()), 0u);
    EXPECT_EQ (a->SendSignal (0x1100, 1, 2, 3, 4, "", {}), CPipe::kNoPeer);
}

TEST_F (PipeAndRemotePeer, aSecondSysexWaitsForTheDataConsumedReportOrTwoTicks)
{
    ASSERT_EQ (a->AddPeer (kRemotePipe), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return a->HasReachablePeer(); }));
    const auto tick = [&]
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        a->OnTick (false);
    };
    ASSERT_EQ (SendSysex (*a), 0u) << "a large message goes at once, even unflushed";
    // The first sysex still awaits its report. One tick is not enough to give up on it, the second
    // is, and the sysex sent after that starts a new wait.
    EXPECT_EQ (SendSysex (*a), CPipe::kNotNow);
    tick();
    EXPECT_EQ (SendSysex (*a), CPipe::kNotNow);
    tick();
    EXPECT_EQ (SendSysex (*a), 0u);

    // The report ends the wait at once, without a tick, and the handler hears of it.
    FromRemote (CPCHAI::CAppInternalControlMessage::CreateDataConsumed (chai), kRemotePipe, a->GetEndpoint());
    EXPECT_EQ (seenA.Seen().back(), "consumed");
    EXPECT_EQ (SendSysex (*a), 0u);
    // The report for that one is told; a further report nobody waits for is not.
    FromRemote (CPCHAI::CAppInternalControlMessage::CreateDataConsumed (chai), kRemotePipe, a->GetEndpoint());
    FromRemote (CPCHAI::CAppInternalControlMessage::CreateDataConsumed (chai), kRemotePipe, a->GetEndpoint());
    const Strings seen = seenA.Seen();
    // Three reports came in, but only two of them found a sysex being waited for, so the handler
    // is told twice.
    EXPECT_EQ (std::count (seen.begin(), seen.end(), "consumed"), 2);
}

TEST_F (PipeAndRemotePeer, aSysexHeldBackByABlockedWaitingPeerStillMakesTheNextOneWait)
{
    remote.SetAnswersProbes (false);
    const CPNS::Endpoint waitingPipe (CPNS::DeviceID (0x2222, 0x11, 5, 0), 0xFFFE);
    ASSERT_EQ (a->AddPeer (waitingPipe), 0u);
    ASSERT_EQ (SendValue (*a, 1), CPipe::kWaitingOnly);
    // The waiting peer's device reports more pending than it takes: it holds every flush back.
    FromRemote (CPCHAI::CAppInternalControlMessage::CreateFlowControlReport (chai, 50, 20), waitingPipe,
                a->GetEndpoint());
    ASSERT_EQ (a->AddPeer (kRemotePipe), 0u);
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        deviceA->MarkEndpointReachable (kRemotePipe, false, false);
    }
    ASSERT_TRUE (a->IsReadyToSend());
    ASSERT_EQ (SendSysex (*a), 0u) << "taken, and left in the container for the flush";
    EXPECT_EQ (SendSysex (*a), CPipe::kNotNow) << "the first one's consumption is still awaited";
    // The counter was started at its full value when the sysex was taken, although it has not left
    // the container yet.
    EXPECT_EQ (a->GetLargeTransferCounter(), CPipe::kLargeTransferTicks);
}

TEST_F (PipeAndRemotePeer, aRemotePipeThatSpeaksFirstBecomesSourceAndPeerAndItsRequestsReachTheHandlers)
{
    remote.SetAnswersProbes (false);
    auto* value = CPCHAI::CAppModifierMessage::Create (chai);
    value->SetRawValue (0x99);
    FromRemote (value, kRemotePipe, a->GetEndpoint());
    // No AddPeer was called: the message itself makes its sender a peer, and the up entry comes
    // before the message.
    EXPECT_EQ (seenA.Seen(), Strings ({"up 10:fffe", "message 8201 from 10:fffe value 99"}));
    EXPECT_EQ (a->GetPeerCount(), 1u);
    FromRemote (CPCHAI::CAppInternalControlMessage::CreateQueryCurrentParameterValues (chai), kRemotePipe,
                a->GetEndpoint());
    // Split into 16-bit words, lowest first, this is 1, 0, 0x21, 0. The recorder prints word 2,
    // hence the 21 in the log.
    const CPNS::ParameterID parameter (0x21ull << 32 | 1);
    FromRemote (
        CPCHAI::CAppInternalControlMessage::CreateRefreshCurrentTextParameterValue (chai, parameter, "Lead", 0x3),
        kRemotePipe, a->GetEndpoint());
    EXPECT_EQ (seenA.Seen().at (2), "query 10:fffe");
    EXPECT_EQ (seenA.Seen().at (3), "text 10:fffe 21 Lead 3");

    // Refreshed values go back to the sources.
    EXPECT_EQ (a->RefreshCurrentTextParameterValue (parameter, "Pad", 1), 0u);
    ASSERT_TRUE (remote.WaitForAppMessages (1));
    const auto refresh = remote.GetAppMessages().back();
    EXPECT_EQ (refresh.headerWord, 0x3744);
    ASSERT_FALSE (refresh.payload.empty());
    EXPECT_EQ (refresh.payload[0], 0xC3);

    FromRemote (CPCHAI::CAppInternalControlMessage::CreateDisconnect (chai), kRemotePipe, a->GetEndpoint());
    EXPECT_EQ (seenA.Seen().back(), "down 10:fffe");
    EXPECT_EQ (a->GetPeerCount(), 0u);
    // The disconnect removed the sender as a source too, so the same refresh that succeeded above
    // now has nobody to go to.
    EXPECT_EQ (a->RefreshCurrentTextParameterValue (parameter, "Pad", 1), CPipe::kNoPeer);
}

TEST_F (PipeAndRemotePeer, aPeerThatLeavesBeforeSendingAnythingIsToldAsGoneOnce)
{
    remote.SetAnswersProbes (false);
    ASSERT_EQ (a->AddPeer (kRemotePipe), 0u);
    FromRemote (CPCHAI::CAppInternalControlMessage::CreateDisconnect (chai), kRemotePipe, a->GetEndpoint());
    FromRemote (CPCHAI::CAppInternalControlMessage::CreateDisconnect (chai), kRemotePipe, a->GetEndpoint());
    EXPECT_EQ (seenA.Seen(), Strings ({"up 10:fffe", "down 10:fffe"}));
    EXPECT_EQ (a->GetPeerCount(), 0u);
}

TEST_F (PipeAndRemotePeer, peersFollowTheirDevicesReachabilityAndANewDuplicateNumber)
{
    remote.SetAnswersProbes (false);
    ASSERT_EQ (a->AddPeer (kRemotePipe), 0u);
    ASSERT_EQ (a->AddPeer (b->GetEndpoint()), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return seenA.Count() == 3; })) << "two added, B reachable";
    CPG::CMACMutexLock lock (chai->GetMutex());
    deviceA->MarkEndpointReachable (kRemotePipe, false, false);
    // Number 0 names the device and not one of its pipes, yet the peer at 0xFFFE goes down:
    // reachability is lost for the whole device.
    deviceA->MarkEndpointUnreachable (CPNS::Endpoint (kRemote, 0));
    a->OnPeerDuplicateNumberChanged (kRemote, 9);
    const Strings seen = seenA.Seen();
    // The first three entries are those waited for above; after them come only changes of the
    // remote peer, none of b.
    EXPECT_EQ (Strings (seen.begin() + 3, seen.end()), Strings ({"up 10:fffe", "down 10:fffe", "up 10:fffe"}));
    EXPECT_EQ (a->GetPeer (0).deviceID.dupNumber, 9u);
    EXPECT_EQ (a->GetPeer (1), b->GetEndpoint()) << "a peer of another device stays";
}

TEST_F (PipeAndRemotePeer, aRelayWhileAPeerHoldsBackPendingMessagesKeepsThemForTheNextFlush)
{
    PipeRecorder seenS;
    CPipe* s = AddPipe (*deviceA, seenS, true);
    ASSERT_EQ (s->AddPeer (kRemotePipe), 0u);
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        deviceA->MarkEndpointReachable (kRemotePipe, false, false);
    }
    ASSERT_EQ (SendValue (*s, 1), 0u); // the remote device's flow entry exists now
    // Reports nothing pending and a limit of 20, low enough for the loop below to run into it.
    FromRemote (CPCHAI::CAppInternalControlMessage::CreateFlowControlReport (chai, 0, 20), kRemotePipe,
                s->GetEndpoint());
    const auto pending = [&] (std::uint16_t raw)
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        auto* message = CPCHAI::CAppModifierMessage::Create (chai);
        message->SetRawValue (raw);
        const std::uint32_t result = s->SendMessage (message, false);
        message->Release();
        return result;
    };
    std::uint16_t held = 0;
    // Each accepted message stays unflushed and is counted; the one that gets refused is not. The
    // bound of 20 ends the loop even if the pipe goes on accepting.
    while (pending ((std::uint16_t) (0x100 + held)) == 0 && held < 20)
        ++held;
    ASSERT_GE (held, 1u);
    ASSERT_FALSE (s->IsReadyToSend());

    // B speaks to the synapse: the relay cannot go to the blocked remote, and what it holds stays.
    ASSERT_EQ (b->AddPeer (s->GetEndpoint()), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return s->GetPeerCount() == 2; }));
    ASSERT_EQ (SendValue (*b, 0x77), 0u);
    ASSERT_TRUE (
        WaitUntil ([&] { return seenS.Count() >= 1 && seenS.Seen().back().find ("value 77") != std::string::npos; }));

    FromRemote (CPCHAI::CAppInternalControlMessage::CreateFlowControlReport (chai, 0, 4000), kRemotePipe,
                s->GetEndpoint());
    ASSERT_EQ (s->Flush(), 0u);
    // Counted by kind: the connect conversation's controls reach the peer too, at their own time.
    const auto values = [&]
    {
        std::size_t count = 0;
        for (const auto& m : remote.GetAppMessages())
            count += (m.kindByte & 0x3F) == CPCHAI::CAppModifierMessage::kKind ? 1 : 0;
        return count;
    };
    // A timeout is not checked here, since the next line then fails and shows the count. The
    // relayed 0x77 must not be among the values, or the count would be one too high.
    WaitUntil ([&] { return values() >= 1u + held; });
    EXPECT_EQ (values(), 1u + held) << "the first value and every held one";
}

TEST_F (PipeAndRemotePeer, aDeviceAskingWhetherItIsHeardIsToldToConnectUntilAPipeHearsIt)
{
    const auto ask = [&]
    {
        CPG::CCPContainerMessage question;
        ASSERT_NE (question.AddSM_ServiceDevice (0, kRemote, 1), nullptr);
        ASSERT_EQ (question.AddSingleTarget (deviceA->GetIdentity()), 0u);
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, question));
    };
    const auto toldToConnect = [&]
    {
        std::size_t n = 0;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_ServiceDevice*> (&m);
                                    // The cast gives null for other kinds of message, so that is
                                    // tested first. Counted are those with service 4 whose single
                                    // destination is the remote device.
                                    n += s != nullptr && s->GetService() == 4 && c.GetDestinations().GetCount() == 1 &&
                                                 c.GetDestinations()[0].deviceID == kRemote
                                             ? 1
                                             : 0;
                                });
        return n;
    };
    ask();
    ASSERT_TRUE (WaitUntil ([&] { return toldToConnect() == 1; }));
    remote.SetAnswersProbes (false);
    FromRemote (CPCHAI::CAppModifierMessage::Create (chai), kRemotePipe, a->GetEndpoint());
    ask();
    ask();
    // By now a has received a message from the remote pipe, so the two further questions must
    // leave the count at 1.
    EXPECT_EQ (toldToConnect(), 1u);
}

} // namespace
