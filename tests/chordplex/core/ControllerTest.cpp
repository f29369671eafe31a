#include "OutputTestSupport.h"

#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/DeviceServiceHandler.h"
#include "chordplex/core/IOutput_ControllerNotificationHandler.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <gtest/gtest.h>

using namespace CHAITest;
using namespace OutputTest;
using CPCHAI::CController;
using CPCHAI::CControllerAssignment;

namespace
{
constexpr std::uint32_t kDataKind = 0x1003;

class ControllerEvents : public CPNS::IOutput_ControllerNotificationHandler
{
public:
    void OnOutput_ControllerAssignmentChange (CPNS::IController*, const CControllerAssignment& a, const char*) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        assignments.push_back (a);
    }
    void OnOutput_ControllerLearnChange (CPNS::IController* c, bool learning) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        learns.push_back ({c, learning});
    }
    std::size_t AssignmentCount() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return assignments.size();
    }

    std::vector<CControllerAssignment> assignments;
    std::vector<std::pair<CPNS::IController*, bool>> learns;

private:
    mutable std::mutex m_Mutex;
};

class Controller : public OutputOnTestManager
{
protected:
    void SetUp() override
    {
        OutputOnTestManager::SetUp();
        controller = dynamic_cast<CController*> (output->CreateController ("Data", kDataKind, 0, 0, 0));
        ASSERT_NE (controller, nullptr);
        output->RegisterControllerNotificationHandler (&controllerEvents);
    }

    // A service container from the peer's device to this device, taken by the CHAI thread.
    template <typename Build> void FromPeerDevice (Build&& build)
    {
        CPG::CCPContainerMessage container;
        ASSERT_TRUE (build (container));
        container.SetSourceDeviceID (kPeer);
        ASSERT_TRUE (script.SendContainer (container));
        Sync();
    }

    void Signal (std::uint16_t code, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3, std::uint16_t a4)
    {
        FromPeerDevice (
            [&] (CPG::CCPContainerMessage& c) {
                return c.AddSM_SignalToDevice (0, kPeer, device->GetIdentity(), code, a1, a2, a3, a4, "pick", {}) !=
                       nullptr;
            });
    }

    void AssignFromPeer (const CPNS::ControllerID& id, const CControllerAssignment& a)
    {
        FromPeerDevice ([&] (CPG::CCPContainerMessage& c)
                        { return c.AddSM_AssignController (device->GetIdentity(), id, a, "Cutoff") != nullptr; });
    }

    std::size_t LearnSignals (std::uint16_t on)
    {
        std::size_t n = 0;
        ForEachReceivedMessage (
            manager,
            [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
            {
                const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                n += s != nullptr && s->GetSignal() == CController::kLearnSignal && s->GetArgument (1) == on ? 1 : 0;
            });
        return n;
    }

    ControllerEvents controllerEvents;
    CController* controller = nullptr;
};

TEST_F (Controller, PeerSetsTheDestinationAndAssignsTheControllerThenValuesReachIt)
{
    FromPeerDevice (
        [&] (CPG::CCPContainerMessage& c)
        {
            return c.AddSM_Remote_Destination (0, kPeer, device->GetIdentity(), 0x301, output->GetOutputID(),
                                               kPeerInput, {}) != nullptr;
        });
    ASSERT_EQ (output->GetDestinationNumber(), 1);
    ASSERT_TRUE (peer.WaitForProbes (1));
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));

    EXPECT_EQ (controller->SendValue (7, 3), CController::kResultNotAssigned);
    AssignFromPeer (controller->GetControllerID(), CControllerAssignment (1, 0x55, 2, 0, 0, 0));
    ASSERT_EQ (controllerEvents.AssignmentCount(), 1u);
    EXPECT_EQ (controller->GetAssignment()->number, 0x55);

    peer.Clear();
    ASSERT_EQ (controller->SendValue (0xBEEF, 3), 0u);
    AssignFromPeer (controller->GetControllerID(), CControllerAssignment (2, 0x66, 1, 0, 0, 0));
    ASSERT_EQ (controller->SendValue (9, 3), 0u);
    ASSERT_TRUE (peer.WaitForAppMessages (2));
    const auto messages = peer.GetAppMessages();
    for (const auto& m : messages)
    {
        EXPECT_EQ (m.headerWord & 0xFFDF, 0x3784);
        ASSERT_EQ (m.destinations.size(), 1u);
        EXPECT_EQ (m.destinations[0], kPeerInput);
        EXPECT_EQ (m.source, output->GetEndpoint());
    }

    chai->CHAILock();
    const auto& modifierBytes = messages[0].payload;
    ASSERT_EQ (messages[0].kindByte & 0x3F, CPCHAI::CAppModifierMessage::kKind);
    auto* modifier = CPCHAI::CAppModifierMessage::CreateFromPayload (
        chai, modifierBytes.data(), modifierBytes.data() + modifierBytes.size(), false, false);
    ASSERT_NE (modifier, nullptr);
    EXPECT_EQ (modifier->GetNumber(), 0x55);
    EXPECT_EQ (modifier->GetIndex(), 2);
    EXPECT_EQ (modifier->GetRawValue(), 0xBEEF);
    EXPECT_EQ (modifier->GetRelativeMode(), 0);
    modifier->Release();

    const auto& selectorBytes = messages[1].payload;
    ASSERT_EQ (messages[1].kindByte & 0x3F, CPCHAI::CAppSelectorMessage::kKind);
    auto* selector = CPCHAI::CAppSelectorMessage::CreateFromPayload (
        chai, selectorBytes.data(), selectorBytes.data() + selectorBytes.size(), false, false);
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->GetNumber(), 0x66);
    EXPECT_TRUE (selector->GetProportionalValue());
    selector->Release();
    chai->CHAIUnlock();
}

TEST_F (Controller, LearnBroadcastsKeepsAliveAndTakesAPickOnlyAfter500Ms)
{
    auto* second = dynamic_cast<CController*> (output->CreateController ("Other", kDataKind, 0, 0, 0));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->GetControllerID().index, 1);

    ASSERT_EQ (controller->Learn(), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return LearnSignals (1) == 1; }));
    for (int i = 0; i < 20 && LearnSignals (1) < 2; ++i)
        Step (*chai, clock, 150);
    ASSERT_TRUE (WaitUntil ([&] { return LearnSignals (1) >= 2; }));

    // A learn asked for by the network meanwhile is refused; a local one switches without a new broadcast.
    FromPeerDevice ([&] (CPG::CCPContainerMessage& c)
                    { return c.AddSM_Learn (device->GetIdentity(), 1, second->GetControllerID()) != nullptr; });
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), controller);
    chai->CHAIUnlock();
    const std::size_t broadcasts = LearnSignals (1);
    ASSERT_EQ (second->Learn(), 0u);
    ASSERT_EQ (controller->Learn(), 0u);
    EXPECT_EQ (LearnSignals (1), broadcasts);

    Signal (CPCHAI::CDeviceServiceHandler::kLearnPick, 3, 1, 0x44, 0); // too soon after the switch
    EXPECT_EQ (controllerEvents.AssignmentCount(), 0u);
    Step (*chai, clock, 501);
    Signal (CPCHAI::CDeviceServiceHandler::kLearnPick, 3, 1, 0x44, 0);
    ASSERT_EQ (controllerEvents.AssignmentCount(), 1u);
    EXPECT_EQ (*controller->GetAssignment(), CControllerAssignment (1, 0x44, 0, 0, 0, 0));
    EXPECT_EQ (output->GetDestination (0), kPeerInput);
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), nullptr);
    chai->CHAIUnlock();
    ASSERT_TRUE (WaitUntil ([&] { return LearnSignals (0) == 1; }));
}

TEST_F (Controller, AssignmentsToAbsentHiddenOrOutOfRangeTargetsAreIgnored)
{
    COutput* hidden = device->CreateOutput ("Hidden", COutput::kHidden);
    auto* hiddenController = dynamic_cast<CController*> (hidden->CreateController ("H", kDataKind, 0, 0, 0));
    ASSERT_NE (hiddenController, nullptr);
    const CControllerAssignment a (1, 9, 0, 0, 0, 0);
    const CPNS::ControllerID ids[] = {
        hiddenController->GetControllerID(),  CPNS::ControllerID (kDataKind, 0x8000, 0),
        CPNS::ControllerID (kDataKind, 7, 0), CPNS::ControllerID (kDataKind, 0, 5),
        CPNS::ControllerID (0x2001, 0, 0),
    };
    for (const auto& id : ids)
        AssignFromPeer (id, a);
    EXPECT_EQ (controllerEvents.AssignmentCount(), 0u);
    EXPECT_EQ (controller->GetAssignment()->kind, 0u);
    EXPECT_EQ (hiddenController->GetAssignment()->kind, 0u);

    // A remote destination for a hidden output or an output number past the last changes nothing.
    for (std::uint16_t port : {hidden->GetOutputID(), (std::uint16_t)0x8001, (std::uint16_t)40})
        FromPeerDevice (
            [&] (CPG::CCPContainerMessage& c) {
                return c.AddSM_Remote_Destination (0, kPeer, device->GetIdentity(), 0x301, port, kPeerInput, {}) !=
                       nullptr;
            });
    EXPECT_EQ (hidden->GetDestinationNumber(), 0);
    EXPECT_EQ (output->GetDestinationNumber(), 0);
}

} // namespace

namespace
{
using OutputCollection = OutputOnTestManager;

std::vector<std::uint8_t> Record (std::uint16_t output, std::uint8_t recording, const CPNS::Endpoint& e,
                                  std::uint8_t version = 1)
{
    std::vector<std::uint8_t> r = {0x80, 0x10, 0x00, version};
    auto le = [&] (std::uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            r.push_back ((std::uint8_t) (v >> (8 * i)));
    };
    le (output, 2);
    r.push_back (recording);
    le (e.deviceID.brandID, 2);
    le (e.deviceID.modelID, 2);
    le (e.deviceID.dupNumber, 4);
    le (e.deviceID.moduleID, 2);
    le (e.inoutID, 2);
    return r;
}

TEST_F (OutputCollection, SetupRecordsRoundTripAndBadOnesStopTheRestore)
{
    peer.SetAnswersProbes (false);
    chai->CHAILock();
    CPCHAI::COutputCollection& outputs = device->GetOutputs();
    std::vector<std::uint8_t> records = Record (0, 0, kPeerInput);
    const auto recording = Record (0, 1, CPNS::Endpoint (kPeer, 4));
    records.insert (records.end(), recording.begin(), recording.end());
    EXPECT_EQ (outputs.RestoreSetupRecords (records.data(), (std::uint32_t)records.size()), 0u);
    EXPECT_EQ (output->GetDestinationNumber(), 1);
    EXPECT_EQ (output->GetRecordingDestinationNumber(), 1);
    EXPECT_EQ (outputs.WriteSetupRecords (10), records);

    struct Bad
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t result;
    };
    const Bad bad[] = {
        {std::vector<std::uint8_t> (20, 0), 5},
        {Record (0, 0, kPeerInput, 2), 15},
        {Record (1, 0, kPeerInput), 16},
        {Record (0, 2, kPeerInput), 17},
    };
    for (const Bad& b : bad)
        EXPECT_EQ (outputs.RestoreSetupRecords (b.bytes.data(), (std::uint32_t)b.bytes.size()), b.result);
    EXPECT_EQ (output->GetDestinationNumber(), 1);
    chai->CHAIUnlock();
}

TEST_F (Controller, LearnWhileAnotherDeviceLearnsGives31)
{
    FromPeerDevice (
        [&] (CPG::CCPContainerMessage& c) {
            return c.AddSM_SignalBroadcast (0, kPeer, CController::kLearnSignal, 1, 0, 0, 0, {}, kPeerInput) != nullptr;
        });
    EXPECT_EQ (controller->Learn(), CController::kResultLearning);
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), nullptr);
    chai->CHAIUnlock();
}

} // namespace
