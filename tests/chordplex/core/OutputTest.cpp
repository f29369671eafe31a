#include "CHAITestSupport.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IOutput_NotificationHandler.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
#include "tools/cpmanager/RemotePeer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace CHAITest;
using CPCHAI::CAppInternalControlMessage;
using CPCHAI::COutput;
using Change = CPNS::IOutput_NotificationHandler;

namespace
{
const CPNS::DeviceID kPeer (0x2222, 0x10, 5, 0);
const CPNS::DeviceID kPeerModule (0x2222, 0x10, 5, 1);
const CPNS::Endpoint kPeerInput (kPeer, 3);

struct Told
{
    CPNS::Endpoint endpoint;
    std::uint32_t operation;
};

class OutputEvents : public CPNS::IOutput_NotificationHandler
{
public:
    void OnOutput_DestinationChange (CPNS::IOutput*, const CPNS::Endpoint& e, std::uint32_t operation) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Told.push_back ({e, operation});
    }
    void OnOutput_FlowControl (CPNS::IOutput*, bool free) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Flow.push_back (free);
    }
    std::vector<std::uint32_t> Operations() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        std::vector<std::uint32_t> ops;
        for (const Told& t : m_Told)
            ops.push_back (t.operation);
        return ops;
    }
    bool Has (std::uint32_t operation) const
    {
        for (std::uint32_t op : Operations())
            if (op == operation)
                return true;
        return false;
    }
    std::vector<bool> Flow() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_Flow;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Told.clear();
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<Told> m_Told;
    std::vector<bool> m_Flow;
};

class Output : public CHAIOnTestManager
{
protected:
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
        device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (0x30, 1, 1, 0, 0, "Bare"));
        ASSERT_NE (device, nullptr);
        output = device->CreateOutput ("Out", 0);
        ASSERT_NE (output, nullptr);
        output->RegisterNotificationHandler (&told);
    }

    // A control message from the peer's device to this output, as the CHAI would take it.
    void FromPeer (CAppInternalControlMessage* message, const CPNS::DeviceID& from = kPeer)
    {
        ASSERT_NE (message, nullptr);
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (CPCHAI::CFlowControl::kReportContainerHeader);
        container.SetSource (CPNS::Endpoint (from, 3));
        container.AddSingleTarget (output->GetEndpoint());
        std::uint16_t size = 0;
        ASSERT_TRUE (message->SerializeTo (container, size));
        message->Release();
        const std::uint64_t before = chai->GetPort().GetDispatchedCount();
        ASSERT_TRUE (script.SendContainer (container));
        ASSERT_TRUE (WaitUntil ([&] { return chai->GetPort().GetDispatchedCount() > before; }));
    }

    bool Reachable() { return ! output->GetDestination (0).disabled && ! output->GetDestination (0).IsNull(); }

    std::uint32_t SendValue (std::uint16_t raw)
    {
        chai->CHAILock();
        auto* message = CPCHAI::CAppModifierMessage::Create (chai);
        message->SetRawValue (raw);
        const std::uint32_t result = output->Send (message);
        message->Release();
        chai->CHAIUnlock();
        return result;
    }

    CPMGR::CRemotePeer peer{script, {kPeer, kPeerModule}};
    OutputEvents told;
    CPCHAI::CBaseLocalDevice* device = nullptr;
    COutput* output = nullptr;
};

TEST_F (Output, NewDestinationIsConnectedAndProbedThenReachableAndItsConnectReplyTold)
{
    ASSERT_EQ (output->AddDestination (kPeerInput), 0u);
    ASSERT_TRUE (peer.WaitForProbes (1));
    ASSERT_TRUE (peer.WaitForAppMessages (1));
    const auto connect = peer.GetAppMessages()[0];
    EXPECT_EQ (connect.headerWord, CPCHAI::CFlowControl::kReportContainerHeader);
    ASSERT_EQ (connect.destinations.size(), 1u);
    EXPECT_EQ (connect.destinations[0], kPeerInput);
    EXPECT_EQ (connect.source, output->GetEndpoint());

    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    EXPECT_EQ (told.Operations(), (std::vector<std::uint32_t>{Change::kAdded, Change::kReachableAgain}));

    FromPeer (CAppInternalControlMessage::CreateConnectReply (chai, CPCHAI::CDestinationItem::kFlowCapability));
    EXPECT_TRUE (told.Has (Change::kConnectReply));
    EXPECT_EQ (output->GetDestinationMode(), COutput::kModeOneFlowCapable);
}

TEST_F (Output, ValueGoesToAWaitingDestinationWith13ThenToTheReachableOneInItsOwnContainer)
{
    peer.SetAnswersProbes (false);
    output->AddDestination (kPeerInput);
    EXPECT_EQ (SendValue (0x1234), COutput::kWaitingOnly);
    peer.SetAnswersProbes (true);
    chai->CHAILock();
    device->MarkEndpointReachable (kPeerInput, false, false);
    chai->CHAIUnlock();
    EXPECT_EQ (SendValue (0x4321), 0u);

    ASSERT_TRUE (peer.WaitForAppMessages (3)); // connect, then two values
    const auto messages = peer.GetAppMessages();
    for (std::size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ (messages[i].headerWord & 0xFFDF, 0x3784);
        ASSERT_EQ (messages[i].destinations.size(), 1u);
        EXPECT_EQ (messages[i].destinations[0], kPeerInput);
        EXPECT_EQ (messages[i].kindByte & 0x3F, CPCHAI::CAppModifierMessage::kKind);
    }
}

TEST_F (Output, FlowReportsGive129Then30AndTheStallResetsAfter500Ms)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    ASSERT_EQ (SendValue (1), 0u); // the peer's flow entry exists now
    FromPeer (CAppInternalControlMessage::CreateFlowControlReport (chai, 0, 20), kPeerModule);

    chai->CHAILock();
    const auto* entry = chai->GetFlowControl().FindOutgoing (kPeer);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->capacity, 20u);
    chai->CHAIUnlock();

    std::uint32_t result = 0;
    int sent = 0;
    while ((result = SendValue (2)) == 0 && sent < 10)
        ++sent;
    EXPECT_GE (sent, 1);
    EXPECT_EQ (result, COutput::kNotNow);
    EXPECT_FALSE (output->IsFlowFree());

    Step (*chai, clock, 200);
    EXPECT_EQ (SendValue (3), COutput::kNotNow);
    Step (*chai, clock, 400);
    EXPECT_EQ (SendValue (4), 0u);
}

TEST_F (Output, TransportBlockGives30AndUnblockSendsAgain)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    ASSERT_TRUE (script.SendTransportFlowControl (1));
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->CHAILock();
            const bool blocked = chai->GetFlowControl().IsTransportBlocked();
            chai->CHAIUnlock();
            return blocked;
        }));
    EXPECT_EQ (SendValue (1), COutput::kNotNow);
    ASSERT_TRUE (script.SendTransportFlowControl (0));
    ASSERT_TRUE (WaitUntil ([&] { return SendValue (2) == 0; }));
}

TEST_F (Output, SilentDestinationExpiresAfterAMinuteWithAWarning)
{
    peer.SetAnswersProbes (false);
    output->AddDestination (kPeerInput);
    for (int i = 0; i < 590 && output->GetDestinationNumber() == 1; ++i)
        Step (*chai, clock, 100);
    EXPECT_EQ (output->GetDestinationNumber(), 1);
    for (int i = 0; i < 30 && output->GetDestinationNumber() == 1; ++i)
        Step (*chai, clock, 100);
    EXPECT_EQ (output->GetDestinationNumber(), 0);
    EXPECT_TRUE (told.Has (Change::kExpired));
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            bool warned = false;
            ForEachReceivedMessage (manager,
                                    [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                                    {
                                        const auto* warning = dynamic_cast<const CPG::CCPMessage_HM_Warning*> (&m);
                                        warned = warned || (warning != nullptr && warning->GetWarningCode() == 0xF102 &&
                                                            container.GetSource() == output->GetEndpoint());
                                    });
            return warned;
        }));
}

TEST_F (Output, LostDeviceIsToldUnreachableAndItsRedeclarationReconnects)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    told.Clear();

    CPG::CCPContainerMessage discarded;
    discarded.AddSM_DeviceDiscarded (kPeer, 1);
    ASSERT_TRUE (script.SendContainer (discarded));
    ASSERT_TRUE (WaitUntil ([&] { return told.Has (Change::kUnreachable); }));
    EXPECT_TRUE (output->GetDestination (0).disabled);

    peer.Clear();
    CPG::CCPContainerMessage declared;
    declared.AddSM_DeviceDeclaration (0xF0, kPeer, {}, {}, "Peer", "Machine");
    ASSERT_TRUE (script.SendContainer (declared));
    ASSERT_TRUE (WaitUntil ([&] { return told.Has (Change::kReachableAgain); }));
    ASSERT_TRUE (peer.WaitForAppMessages (1)); // the connect again
    EXPECT_EQ (peer.GetAppMessages()[0].destinations[0], kPeerInput);
}

TEST_F (Output, BadRequestsAreRefusedAndChangeNothing)
{
    EXPECT_EQ (output->AddDestination ({}), COutput::kNullEndpoint);
    EXPECT_EQ (output->RemoveDestination (kPeerInput), COutput::kNotThere);
    EXPECT_TRUE (told.Has (Change::kNoDestinationLeft));
    EXPECT_EQ (output->ReplaceDestination (kPeerInput, {}), COutput::kNoDestination);
    EXPECT_EQ (output->SendMessage (nullptr, true), COutput::kNoData);
    EXPECT_EQ (SendValue (1), COutput::kNoDestination);

    for (std::uint16_t i = 0; i < COutput::kMaxDestinations; ++i)
        ASSERT_EQ (output->AddDestination ({kPeer, i}), 0u) << i;
    EXPECT_EQ (output->AddDestination ({kPeer, 99}), COutput::kTooMany);
    EXPECT_EQ (output->GetDestinationNumber(), COutput::kMaxDestinations);

    // A flow report from a device this CHAI never sent to makes no entry.
    FromPeer (CAppInternalControlMessage::CreateFlowControlReport (chai, 0, 5), CPNS::DeviceID (0x7777, 1, 1, 0));
    chai->CHAILock();
    EXPECT_EQ (chai->GetFlowControl().FindOutgoing (CPNS::DeviceID (0x7777, 1, 1, 0)), nullptr);
    chai->CHAIUnlock();
}

TEST_F (Output, SingleDestinationOutputDisconnectsTheOldOneFirst)
{
    peer.SetAnswersProbes (false); // the reachability notices would race the ones looked for
    COutput* single = device->CreateOutput ("Single", COutput::kSingleDestination);
    ASSERT_NE (single, nullptr);
    OutputEvents singleTold;
    single->RegisterNotificationHandler (&singleTold);
    const CPNS::Endpoint a (kPeer, 1), b (kPeer, 2);
    single->AddDestination (a);
    single->AddDestination (b);
    EXPECT_EQ (singleTold.Operations(), (std::vector<std::uint32_t>{Change::kAdded, Change::kRemoved, Change::kAdded}));
    chai->CHAILock();
    device->MarkEndpointReachable (b, false, false);
    chai->CHAIUnlock();
    singleTold.Clear();
    single->AddDestination (b); // already destination 0 and reachable: nothing happens
    EXPECT_TRUE (singleTold.Operations().empty());
    EXPECT_EQ (single->GetDestinationNumber(), 1);
    EXPECT_EQ (single->GetDestination (0), b);
    single->UnregisterNotificationHandler (&singleTold);
}

} // namespace
