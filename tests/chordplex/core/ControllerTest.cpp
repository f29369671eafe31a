/*
 * Checks how a device's outputs and controllers react to service messages from a peer, and what
 * they send in return. A test typically builds a container in the peer's name, sends it through
 * the script and calls Sync(), so that the CHAI thread has handled it before anything is checked.
 * Results are read from the output or controller, from the event recorder, from the messages the
 * test manager received, or from the app messages the peer collected. Those last two logs keep
 * growing, so a test clears them or counts from the start. The learning controller is read with
 * the CHAI lock held.
 */
#include "OutputTestSupport.h"

#include "chordplex/core/AppMessageFactory.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/DeviceServiceHandler.h"
#include "chordplex/core/IOutput_ControllerNotificationHandler.h"
#include "chordplex/core/WatchList.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>

using namespace CHAITest;
using namespace OutputTest;
using CPCHAI::CController;
using CPCHAI::CControllerAssignment;

namespace
{
// The kind of the fixture's controller. It gives the output its modifier capability, and while
// learning such a controller takes a pick of kind 1 and refuses one of kind 2.
constexpr std::uint32_t kDataKind = 0x1003;

// Records what the output reports. The callbacks can run on the CHAI thread while a test reads, so
// they append under the mutex and AssignmentCount() takes it as well. The tests read `learns`
// directly, but with the CHAI lock held.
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
        // The base set-up comes first because it provides the output. The controller made here is
        // the first of its kind there, so its index is 0, which later tests count on.
        OutputOnTestManager::SetUp();
        controller = dynamic_cast<CController*> (output->CreateController ("Data", kDataKind, 0, 0, 0));
        ASSERT_NE (controller, nullptr);
        output->RegisterControllerNotificationHandler (&controllerEvents);
    }

    // A service container from the peer's device to this device, taken by the CHAI thread.
    template <typename Build> void FromPeerDevice (Build&& build)
    {
        CPG::CCPContainerMessage container;
        // A failed ASSERT leaves only this helper, not the test that called it; the test runs on
        // with the message unsent.
        ASSERT_TRUE (build (container));
        // Set after the build, so that the container carries the peer's device as its source
        // whatever the builder put in.
        container.SetSourceDeviceID (kPeer);
        ASSERT_TRUE (script.SendContainer (container));
        Sync();
    }

    // For a learn pick, a2 is the assignment kind and a3 the number: (3, 1, 0x44, 0) ends as the
    // assignment of kind 1, number 0x44, with kPeerInput as the output's destination.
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

    // Counts the learn signals in the whole received log: `on` 1 for the start and its
    // keep-alives, 0 for the end. The count never falls unless the log is cleared, so tests
    // compare it with an earlier count or wait for a total.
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

    // The destination is reachable by now, so this refusal can come only from the missing
    // assignment.
    EXPECT_EQ (controller->SendValue (7, 3), CController::kResultNotAssigned);
    AssignFromPeer (controller->GetControllerID(), CControllerAssignment (1, 0x55, 2, 0, 0, 0));
    ASSERT_EQ (controllerEvents.AssignmentCount(), 1u);
    EXPECT_EQ (controller->GetAssignment()->number, 0x55);

    // Drops whatever the peer has collected so far, so that the two app messages awaited below are
    // the two values.
    peer.Clear();
    ASSERT_EQ (controller->SendValue (0xBEEF, 3), 0u);
    // The controller is assigned anew between the two sends. The first value must still go out as
    // a modifier for number 0x55 and index 2, the second as a selector for number 0x66 and index
    // 1.
    AssignFromPeer (controller->GetControllerID(), CControllerAssignment (2, 0x66, 1, 0, 0, 0));
    ASSERT_EQ (controller->SendValue (9, 3), 0u);
    ASSERT_TRUE (peer.WaitForAppMessages (2));
    const auto messages = peer.GetAppMessages();
    for (const auto& m : messages)
    {
        // The mask leaves bit 0x20 out of the comparison: 0x3784 and 0x37A4 both pass.
        EXPECT_EQ (m.headerWord & 0xFFDF, 0x3784);
        ASSERT_EQ (m.destinations.size(), 1u);
        EXPECT_EQ (m.destinations[0], kPeerInput);
        EXPECT_EQ (m.source, output->GetEndpoint());
    }

    // Written out by hand from the payload layout, little-endian words.
    const std::vector<std::uint8_t> modifier = {
        0x04, 0x00,             // profiles: index available
        0x55, 0x00,             // number
        0x00, 0x00,             // transaction
        0x00, 0x00,             // voice id
        0x00, 0x00,             // automation
        0x02, 0x00,             // index
        0x00, 0x00,             // source type
        0x00, 0x00,             // morph
        0x00, 0x00, 0x00, 0x00, // reserved
        0xEF, 0xBE,             // raw value
        0x00, 0x00,             // value type 0: the raw value alone
        0x00, 0x00, 0x00, 0x00, // value data (8 bytes)
        0x00, 0x00, 0x00, 0x00, // value data, continued
    };
    // The low six bits of the kind byte are the message kind, here 2; the 0x40 on top marks the
    // message as flow-counted. A selector has kind 3, hence 0x43 further down.
    EXPECT_EQ (messages[0].kindByte, 0x42) << "a modifier, flow-counted";
    EXPECT_EQ (messages[0].payload, modifier);

    // Both values are sent with mode 3, yet only the selector gets the extra 0x80 in its profiles
    // word: 0x04 + 0x80 = 0x84. A selector also ends right after its 16-bit value, without the
    // value type and value data of a modifier.
    const std::vector<std::uint8_t> selector = {
        0x84, 0x00,             // profiles: index available, proportional value
        0x66, 0x00,             // number
        0x00, 0x00,             // transaction
        0x00, 0x00,             // voice id
        0x00, 0x00,             // automation
        0x01, 0x00,             // index
        0x00, 0x00,             // source type
        0x00, 0x00,             // morph
        0x00, 0x00, 0x00, 0x00, // reserved
        0x09, 0x00,             // the selected position
    };
    EXPECT_EQ (messages[1].kindByte, 0x43) << "a selector, flow-counted";
    EXPECT_EQ (messages[1].payload, selector);
}

TEST_F (Controller, LearnBroadcastsKeepsAliveAndTakesAPickOnlyAfter500Ms)
{
    auto* second = dynamic_cast<CController*> (output->CreateController ("Other", kDataKind, 0, 0, 0));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->GetControllerID().index, 1);

    ASSERT_EQ (controller->Learn(), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return LearnSignals (1) == 1; }));
    // The manual clock moves only through these steps, at most 20 x 150 = 3000 ms, and the loop
    // stops as soon as a second signal, the keep-alive, has been seen.
    for (int i = 0; i < 20 && LearnSignals (1) < 2; ++i)
        Step (*chai, clock, 150);
    ASSERT_TRUE (WaitUntil ([&] { return LearnSignals (1) >= 2; }));
    // Keep-alives of the last steps may still be on their way: count once all have arrived.
    ASSERT_TRUE (WaitUntil ([&] { return manager.GetGoodFrameCount() >= chai->GetPort().GetSentCount(); }));

    // A learn asked for by the network meanwhile, or a local one, switches without a new broadcast.
    const std::size_t broadcasts = LearnSignals (1);
    FromPeerDevice ([&] (CPG::CCPContainerMessage& c)
                    { return c.AddSM_Learn (device->GetIdentity(), 1, second->GetControllerID()) != nullptr; });
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), second);
    chai->CHAIUnlock();
    // Takes the learn back from `second`. It succeeds although a learn is running, because another
    // controller holds it; asking again on the controller that is already learning gives
    // kResultLearning instead.
    ASSERT_EQ (controller->Learn(), 0u);
    EXPECT_EQ (LearnSignals (1), broadcasts);

    // The 500 ms count from the switch back to `controller`, not from its first learn, which by
    // now lies further in the past. The same pick is taken once 501 ms have gone by.
    Signal (CPCHAI::CDeviceServiceHandler::kLearnPick, 3, 1, 0x44, 0); // too soon after the switch
    EXPECT_EQ (controllerEvents.AssignmentCount(), 0u);
    Step (*chai, clock, 501);
    Signal (CPCHAI::CDeviceServiceHandler::kLearnPick, 3, 2, 0x44, 0); // a kind the controller cannot send
    EXPECT_EQ (controllerEvents.AssignmentCount(), 0u);
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), controller) << "the learn goes on";
    chai->CHAIUnlock();
    Signal (CPCHAI::CDeviceServiceHandler::kLearnPick, 3, 1, 0x44, 0);
    ASSERT_EQ (controllerEvents.AssignmentCount(), 1u);
    // The pick supplies only the kind and the number; the other fields of the assignment are 0.
    // The sender's input also becomes the output's destination, as the next check shows.
    EXPECT_EQ (*controller->GetAssignment(), CControllerAssignment (1, 0x44, 0, 0, 0, 0));
    EXPECT_EQ (output->GetDestination (0), kPeerInput);
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), nullptr);
    chai->CHAIUnlock();
    // Taking the pick ends the learn, and the network is told so with one signal whose first
    // argument is 0.
    ASSERT_TRUE (WaitUntil ([&] { return LearnSignals (0) == 1; }));
}

TEST_F (Controller, AssignmentsToAbsentHiddenOrOutOfRangeTargetsAreIgnored)
{
    COutput* hidden = device->CreateOutput ("Hidden", COutput::kHidden);
    auto* hiddenController = dynamic_cast<CController*> (hidden->CreateController ("H", kDataKind, 0, 0, 0));
    ASSERT_NE (hiddenController, nullptr);
    const CControllerAssignment a (1, 9, 0, 0, 0, 0);
    // A ControllerID is kind, output, index. In turn: the hidden output's controller, output
    // number 0x8000, output 7, which does not exist, index 5 on output 0, which holds one
    // controller, and a kind of which output 0 has no controller.
    const CPNS::ControllerID ids[] = {
        hiddenController->GetControllerID(),  CPNS::ControllerID (kDataKind, 0x8000, 0),
        CPNS::ControllerID (kDataKind, 7, 0), CPNS::ControllerID (kDataKind, 0, 5),
        CPNS::ControllerID (0x2001, 0, 0),
    };
    for (const auto& id : ids)
        AssignFromPeer (id, a);
    EXPECT_EQ (controllerEvents.AssignmentCount(), 0u);
    EXPECT_EQ (controller->GetAssignment()->kind, 0u);
    // The event recorder is registered on the visible output only, so the hidden controller has to
    // be checked through its own assignment.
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

// Builds one setup record by hand, 19 bytes: four header bytes of which the last is the version,
// two for the output, one for the recording flag, then twelve for the endpoint (brand 2, model 2,
// duplicate 4, module 2, input or output 2).
std::vector<std::uint8_t> Record (std::uint16_t output, std::uint8_t recording, const CPNS::Endpoint& e,
                                  std::uint8_t version = 1)
{
    std::vector<std::uint8_t> r = {0x80, 0x10, 0x00, version};
    // Appends the n lowest bytes of v, lowest first: le (0x1234, 2) adds 0x34, 0x12.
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
    // The peer stays silent for this test: restoring and writing records works without a reachable
    // destination.
    peer.SetAnswersProbes (false);
    // The collection is called directly from the test thread, so the lock is held from here to the
    // end of the test.
    chai->CHAILock();
    CPCHAI::COutputCollection& outputs = device->GetOutputs();
    std::vector<std::uint8_t> records = Record (0, 0, kPeerInput);
    const auto recording = Record (0, 1, CPNS::Endpoint (kPeer, 4));
    records.insert (records.end(), recording.begin(), recording.end());
    EXPECT_EQ (outputs.RestoreSetupRecords (records.data(), (std::uint32_t)records.size()), 0u);
    EXPECT_EQ (output->GetDestinationNumber(), 1);
    EXPECT_EQ (output->GetRecordingDestinationNumber(), 1);
    // Writing gives back the very bytes that were restored, the ordinary destination before the
    // recording one, so the order in `records` matters.
    EXPECT_EQ (outputs.WriteSetupRecords (10), records);

    struct Bad
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t result;
    };
    // Each entry breaks one rule and has its own result: 20 zero bytes lack the header (5),
    // version 2 is unknown (15), output 1 does not exist (16), and the recording flag may only be
    // 0 or 1 (17).
    const Bad bad[] = {
        {std::vector<std::uint8_t> (20, 0), 5},
        {Record (0, 0, kPeerInput, 2), 15},
        {Record (1, 0, kPeerInput), 16},
        {Record (0, 2, kPeerInput), 17},
    };
    for (const Bad& b : bad)
        EXPECT_EQ (outputs.RestoreSetupRecords (b.bytes.data(), (std::uint32_t)b.bytes.size()), b.result);
    EXPECT_EQ (output->GetDestinationNumber(), 1);

    // A hidden output's destinations stay out of the records; room counts records.
    COutput* hidden = device->CreateOutput ("Hidden", COutput::kHidden);
    ASSERT_NE (hidden, nullptr);
    ASSERT_EQ (hidden->AddDestination (CPNS::Endpoint (kPeer, 9)), 0u);
    EXPECT_EQ (outputs.WriteSetupRecords (10), records);
    // With room for one record the result is the first 19 bytes, which is the ordinary
    // destination; the recording one no longer fits.
    EXPECT_EQ (outputs.WriteSetupRecords (1), std::vector<std::uint8_t> (records.begin(), records.begin() + 19));

    // A refused record stops the restore; the ones before it stay applied.
    std::vector<std::uint8_t> partly = Record (0, 0, CPNS::Endpoint (kPeer, 5));
    const auto badVersion = Record (0, 0, CPNS::Endpoint (kPeer, 6), 2);
    const auto neverReached = Record (0, 0, CPNS::Endpoint (kPeer, 7));
    partly.insert (partly.end(), badVersion.begin(), badVersion.end());
    partly.insert (partly.end(), neverReached.begin(), neverReached.end());
    EXPECT_EQ (outputs.RestoreSetupRecords (partly.data(), (std::uint32_t)partly.size()), 15u);
    // One destination from the first restore and inout 5 from the record before the bad one. Inout
    // 6 was refused and inout 7 never read.
    ASSERT_EQ (output->GetDestinationNumber(), 2);
    EXPECT_EQ (output->GetDestination (1).inoutID, 5);
    chai->CHAIUnlock();
}

TEST_F (Controller, SendModesGiveRelativeModesAndOnlyMode3MakesASelectorProportional)
{
    // Default kind 2: a selector assignment from the start, value down 1 and up 0.
    auto* selector = dynamic_cast<CController*> (output->CreateController ("Sel", kDataKind, 2, 0x21, 0));
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (*selector->GetAssignment(), CControllerAssignment (2, 0x21, 0, 3, 1, 0));
    // Kind 1, number 0x55 and index 2. The last two fields are the values that SendValueDown() and
    // SendValueUp() send, 0x1234 and 0x0042 in the rows below.
    controller->Assign (CControllerAssignment (1, 0x55, 2, 3, 0x1234, 0x0042));
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));

    // One send and the fields expected in the message it makes. Rows that stop after
    // `proportional` leave the last three fields false, false and 0, which stands for a message
    // without automation.
    struct Row
    {
        const char* what;
        std::function<std::uint32_t()> send;
        bool isSelector;
        std::uint16_t value, relativeMode;
        bool proportional;
        bool writeEnable, touch;
        std::uint16_t automationState;
    };
    // Modes 1 and 2 come out as the relative mode for both kinds, while 0 and 4 give an absolute
    // value. Mode 3 is absolute as well, but marks a selector as proportional. The extra arguments
    // of SendValueEx() are write enable, touch and automation state: (30, 1, true, false, 3) is
    // expected back as true, false, 3.
    const Row rows[] = {
        {"modifier, mode 0", [&] { return controller->SendValue (10, 0); }, false, 10, 0, false},
        {"modifier, mode 1", [&] { return controller->SendValue (11, 1); }, false, 11, 1, false},
        {"modifier, mode 2", [&] { return controller->SendValue (12, 2); }, false, 12, 2, false},
        {"modifier, mode 3: absolute", [&] { return controller->SendValue (13, 3); }, false, 13, 0, false},
        {"modifier, mode 4: absolute", [&] { return controller->SendValue (14, 4); }, false, 14, 0, false},
        {"selector, mode 1", [&] { return selector->SendValue (21, 1); }, true, 21, 1, false},
        {"selector, mode 2", [&] { return selector->SendValue (22, 2); }, true, 22, 2, false},
        {"selector, mode 3: proportional", [&] { return selector->SendValue (23, 3); }, true, 23, 0, true},
        {"selector, mode 4", [&] { return selector->SendValue (24, 4); }, true, 24, 0, false},
        {"modifier with automation", [&] { return controller->SendValueEx (30, 1, true, false, 3); }, false, 30, 1,
         false, true, false, 3},
        {"selector with automation, mode 3", [&] { return selector->SendValueEx (31, 3, false, true, 2); }, true, 31, 0,
         true, false, true, 2},
        {"modifier down", [&] { return controller->SendValueDown(); }, false, 0x1234, 0, false},
        {"modifier up", [&] { return controller->SendValueUp(); }, false, 0x0042, 0, false},
        {"selector down", [&] { return selector->SendValueDown(); }, true, 1, 0, false},
        {"selector up", [&] { return selector->SendValueUp(); }, true, 0, 0, false},
    };
    // The sends go out in row order, and the peer's messages are matched to the rows by position
    // further down, so not one of them may fail.
    for (const Row& row : rows)
        ASSERT_EQ (row.send(), 0u) << row.what;

    // Only the values: connect and other controls reach the peer at their own time.
    std::vector<CPMGR::CRemotePeer::SAppMessage> values;
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            // GetAppMessages() returns everything collected so far on each poll; without the
            // clear, values from an earlier poll would be counted again.
            values.clear();
            for (const auto& m : peer.GetAppMessages())
                if ((m.kindByte & 0x3F) == CPCHAI::CAppModifierMessage::kKind ||
                    (m.kindByte & 0x3F) == CPCHAI::CAppSelectorMessage::kKind)
                    values.push_back (m);
            return values.size() >= std::size (rows);
        }));
    // The messages are rebuilt on this thread with the CHAI as their owner, so the lock is held
    // until they are all released.
    chai->CHAILock();
    for (std::size_t i = 0; i < std::size (rows); ++i)
    {
        const Row& row = rows[i];
        const auto& m = values[i];
        CPCHAI::CBaseAppMessage* message = CPCHAI::CAppMessageFactory::CreateFromPayload (
            chai, m.kindByte, m.payload.data(), m.payload.data() + m.payload.size());
        ASSERT_NE (message, nullptr) << row.what;
        // The fields both kinds share.
        auto common = [&] (auto* typed, std::uint16_t number, std::uint16_t value)
        {
            // This ASSERT leaves only the lambda. The caller carries on, which is why it tests its
            // pointer again before each use.
            ASSERT_NE (typed, nullptr) << row.what;
            EXPECT_EQ (typed->GetNumber(), number) << row.what;
            EXPECT_EQ (value, row.value) << row.what;
            EXPECT_EQ (typed->GetRelativeMode(), row.relativeMode) << row.what;
            EXPECT_EQ (typed->GetAutomationWTE(), row.writeEnable) << row.what;
            EXPECT_EQ (typed->GetAutomationTouch(), row.touch) << row.what;
            EXPECT_EQ (typed->GetAutomationState(), row.automationState) << row.what;
        };
        if (row.isSelector)
        {
            auto* s = dynamic_cast<CPCHAI::CAppSelectorMessage*> (message);
            // The value argument is worked out before common() can look at the pointer, so a
            // failed cast has to yield 0 here instead of being dereferenced.
            common (s, 0x21, s != nullptr ? s->GetValue() : 0);
            EXPECT_EQ (s != nullptr && s->GetProportionalValue(), row.proportional) << row.what;
        }
        else
        {
            auto* mod = dynamic_cast<CPCHAI::CAppModifierMessage*> (message);
            common (mod, 0x55, mod != nullptr ? mod->GetRawValue() : 0);
            EXPECT_EQ (mod != nullptr ? mod->GetIndex() : 0, 2) << row.what;
        }
        // Gives back the reference that came with CreateFromPayload().
        message->Release();
    }
    chai->CHAIUnlock();
}

TEST_F (Controller, AssignThenResetGiveOneAssignmentNoticeForTheOutput)
{
    // A watcher naming no kind hears of destinations and assignments.
    FromPeerDevice (
        [&] (CPG::CCPContainerMessage& c)
        { return c.AddSM_SignalToDevice (0, kPeer, device->GetIdentity(), 0x1203, 0, 0, 0, 0, "", {}) != nullptr; });
    // 1000 ms is more than the 500 ms for which changes are gathered. Together with ClearLog()
    // below, this leaves the log without any notice from before the two changes under test.
    Step (*chai, clock, 1000); // any notice of the set-up goes out now
    Sync();
    manager.ClearLog();
    // Lists each notice in the log as a pair of what changed (argument 1) and the output's number
    // (argument 2).
    auto notices = [&]
    {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> kindAndOutput;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                    if (s != nullptr && s->GetSignal() == CPCHAI::CWatchList::kNoticeSignal)
                                        kindAndOutput.emplace_back (s->GetArgument (1), s->GetArgument (2));
                                });
        return kindAndOutput;
    };

    controller->Assign (CControllerAssignment (1, 0x55, 2, 3, 0xFFFF, 0));
    // The second change falls into the same gathering period as the first. It puts the controller
    // back to unassigned, yet a notice is still due.
    controller->ResetAssignment();
    Step (*chai, clock, 400);
    Sync();
    EXPECT_TRUE (notices().empty()) << "changes are gathered for 500 ms";
    // Another 2000 ms, four times the gathering period, so that a second notice would have time to
    // appear. The expected list holds exactly one, for output 0.
    for (int i = 0; i < 20; ++i)
        Step (*chai, clock, 100);
    Sync();
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> one = {{CPCHAI::CWatchList::kindAssignments, 0}};
    EXPECT_EQ (notices(), one);
}

TEST_F (Controller, LearnAgainOnTheLearningControllerGives31AndKeepsItsPickWindow)
{
    ASSERT_EQ (controller->Learn(), 0u);
    Step (*chai, clock, 300);
    EXPECT_EQ (controller->Learn(), CController::kResultLearning);
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), controller);
    // The refused call must not be reported to the handlers: the one entry is the start of the
    // first learn.
    EXPECT_EQ (controllerEvents.learns.size(), 1u);
    chai->CHAIUnlock();

    // 501 ms after the first learn: a restarted learn would still refuse the pick.
    Step (*chai, clock, 201);
    Signal (CPCHAI::CDeviceServiceHandler::kLearnPick, 3, 1, 0x44, 0);
    EXPECT_EQ (controllerEvents.AssignmentCount(), 1u);
}

TEST_F (Controller, LearnWhileAnotherDeviceLearnsGives31)
{
    FromPeerDevice (
        [&] (CPG::CCPContainerMessage& c) {
            // The peer announces its own learn, as a controller here would. This device has no
            // learning controller, so the refusal below comes from the network's learn alone.
            return c.AddSM_SignalBroadcast (0, kPeer, CController::kLearnSignal, 1, 0, 0, 0, {}, kPeerInput) != nullptr;
        });
    EXPECT_EQ (controller->Learn(), CController::kResultLearning);
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), nullptr);
    chai->CHAIUnlock();
}

TEST_F (Controller, DeletingTheLearningControllerEndsTheLearnForTheNetworkAndTheOutputs)
{
    ASSERT_EQ (controller->Learn(), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return LearnSignals (1) == 1; }));
    // From here on `controller` points to a deleted object and must not be used; the checks go
    // through the device, the device manager and the recorder.
    output->DeleteControllers();
    ASSERT_TRUE (WaitUntil ([&] { return LearnSignals (0) == 1; }));
    chai->CHAILock();
    EXPECT_EQ (device->GetLearningController(), nullptr);
    EXPECT_EQ (chai->GetDeviceManager().GetNetworkLearnCountDown(), 0u);
    // The first entry is the start of the learn, the second its end. Only the flag of the second
    // is checked, since its controller pointer is no longer valid.
    ASSERT_EQ (controllerEvents.learns.size(), 2u);
    EXPECT_FALSE (controllerEvents.learns[1].second);
    chai->CHAIUnlock();

    // Nothing holds the sends or a new learn any more.
    auto* again = output->CreateController ("Data", kDataKind, 0, 0, 0);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->Learn(), 0u);
}

TEST_F (Controller, IndexesCountPerKindAndKindBitsMarkTheOutputsParameterCapabilities)
{
    // The fixture's "Data" (0x1003) is index 0 and gave the output its modifier bit.
    EXPECT_EQ (output->GetCapabilities(), (std::uint32_t)CPNS::Enums::IOC_ModifierParameters);
    struct Row
    {
        std::uint32_t kind;
        CPNS::ControllerID id;
    };
    // The order of the rows matters, as each kind keeps its own count. 0x1003 goes on with 1 and 2
    // after the fixture's index 0, and 0x2001 starts at 0 although controllers of another kind
    // exist. An ID holds only the low 16 bits of the kind, so 0x14000 becomes 0x4000.
    const Row rows[] = {
        {kDataKind, {kDataKind, 0, 1}}, {0x2001, {0x2001, 0, 0}},  {kDataKind, {kDataKind, 0, 2}},
        {0x2001, {0x2001, 0, 1}},       {0x14000, {0x4000, 0, 0}},
    };
    for (const Row& row : rows)
    {
        CPNS::IController* c = output->CreateController ("c", row.kind, 0, 0, 0);
        ASSERT_NE (c, nullptr) << std::hex << row.kind;
        EXPECT_EQ (c->GetControllerID(), row.id) << std::hex << row.kind;
    }
    // The bits add up as kinds arrive: the modifier bit from 0x1003 stays, and the rows add the
    // selector and text bits.
    EXPECT_EQ (output->GetCapabilities(),
               (std::uint32_t) (CPNS::Enums::IOC_ModifierParameters | CPNS::Enums::IOC_SelectorParameters |
                                CPNS::Enums::IOC_TextParameters));

    COutput* second = device->CreateOutput ("Second", 0);
    ASSERT_NE (second, nullptr);
    CPNS::IController* first = second->CreateController ("c", kDataKind, 0, 0, 0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->GetControllerID(), CPNS::ControllerID (kDataKind, 1, 0)) << "each output counts from 0";
}
} // namespace

namespace
{
using DeviceService = OutputOnTestManager;

TEST_F (DeviceService, GenericChangeRenamesAndRenumbersOnlyWhatTheDeviceAllows)
{
    // Created with 0xC as its fifth argument, this device takes both the new name and the new
    // number. The fixture's device gets the same change and must keep both.
    auto* renamable = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (0x31, 1, 1, 0, 0xC, "Free"));
    ASSERT_NE (renamable, nullptr);
    // Copies taken before the change, since the change itself rewrites the identity.
    const CPNS::DeviceID before = renamable->GetIdentity();
    const CPNS::DeviceID fixedBefore = device->GetIdentity();
    for (auto* target : {renamable, device})
    {
        CPG::CCPContainerMessage change;
        // The 9 is the new duplicate number; model and brand are not part of the request, and the
        // model is checked to be unchanged.
        ASSERT_NE (change.AddSM_Remote_GenericChange (0, target->GetIdentity(), "Renamed", 255, 9, 0), nullptr);
        change.SetSourceDeviceID (kPeer);
        ASSERT_TRUE (script.SendContainer (change));
    }
    Sync();
    EXPECT_STREQ (renamable->GetDisplayName().GetText(), "Renamed");
    EXPECT_EQ (renamable->GetIdentity().dupNumber, 9u);
    EXPECT_EQ (renamable->GetIdentity().modelID, before.modelID);
    EXPECT_EQ (device->GetIdentity(), fixedBefore);
    EXPECT_STRNE (device->GetDisplayName().GetText(), "Renamed");
}

} // namespace

namespace
{
using DeviceSignals = OutputOnTestManager;

// The answers (code, arguments 1 to 3) this device sent to the peer.
std::vector<std::array<std::uint16_t, 4>> Answers (const CPMGR::CTestNetworkManager& manager, std::uint16_t code)
{
    // Collects from the whole log, including answers to queries the test did not send itself. The
    // code is stored as the first element, so that a comparison with an expected list covers it
    // too.
    std::vector<std::array<std::uint16_t, 4>> found;
    ForEachReceivedMessage (
        manager,
        [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
        {
            const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
            if (s != nullptr && s->GetSignal() == code)
                found.push_back ({code, s->GetArgument (1), s->GetArgument (2), s->GetArgument (3)});
        });
    return found;
}

TEST_F (DeviceSignals, OutputQueriesAnswerCountsAndTheFirstReachableMatch)
{
    // Both outputs share capability 0x2 and the same destination. The hidden one is created first,
    // and that decides which of them the free output query finds.
    COutput* hidden = device->CreateOutput ("Hidden", COutput::kHidden | 0x2);
    COutput* visible = device->CreateOutput ("Visible", 0x2);
    hidden->AddDestination (kPeerInput);
    visible->AddDestination (kPeerInput);
    visible->AddRecordingDestination (CPNS::Endpoint (kPeer, 9));
    // The free output query considers reachable outputs only, so the probe of the peer has to be
    // answered before the signals go out.
    ASSERT_TRUE (WaitUntil ([&] { return visible->HasReachableDestination(); }));

    auto signal = [&] (std::uint16_t code, std::uint16_t a1, std::uint16_t a2)
    {
        CPG::CCPContainerMessage c;
        c.AddSM_SignalToDevice (0, kPeer, device->GetIdentity(), code, a1, a2, 0, 0, {}, {});
        c.SetSourceDeviceID (kPeer);
        ASSERT_TRUE (script.SendContainer (c));
    };
    signal (CPCHAI::CDeviceServiceHandler::kOutputQuery, hidden->GetOutputID(), 3);
    signal (CPCHAI::CDeviceServiceHandler::kOutputQuery, visible->GetOutputID(), 3);
    signal (CPCHAI::CDeviceServiceHandler::kOutputQuery, 77, 3);
    signal (CPCHAI::CDeviceServiceHandler::kOutputQuery, 0x8001, 3);
    signal (CPCHAI::CDeviceServiceHandler::kFreeOutputQuery, 0x2, 0);
    signal (CPCHAI::CDeviceServiceHandler::kFreeOutputQuery, 0x40, 0);
    Sync();

    using Answer = std::array<std::uint16_t, 4>;
    const auto counts = Answers (manager, CPCHAI::CDeviceServiceHandler::kOutputQueryAnswer);
    // The fixture's own sync queries answer too: keep those for the outputs asked here.
    std::vector<Answer> asked;
    for (const Answer& a : counts)
        if (a[1] == hidden->GetOutputID() || a[1] == visible->GetOutputID())
            asked.push_back (a);
    // The visible output reports 2, its ordinary and its recording destination together. The
    // hidden one reports 0 although it has a destination.
    EXPECT_EQ (asked,
               (std::vector<Answer>{{0x9202, hidden->GetOutputID(), 3, 0}, {0x9202, visible->GetOutputID(), 3, 2}}));
    // Just one answer for two queries: 0x2 finds the hidden output, as the first match, and 0x40,
    // which no output here has, gets no reply.
    EXPECT_EQ (Answers (manager, CPCHAI::CDeviceServiceHandler::kFreeOutputAnswer),
               (std::vector<Answer>{{0x920B, 0x2, hidden->GetOutputID(), 0}}));
}

TEST_F (DeviceSignals, RecordingControlStampsTheOutputsContainers)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    CPG::CCPContainerMessage on;
    on.AddSM_D_RecordingControl (0, kPeer, device->GetIdentity(), 5, output->GetOutputID());
    ASSERT_TRUE (script.SendContainer (on));
    Sync();
    // Empties the peer's list so that its first entry is the container of the value sent next, the
    // one whose header must carry the time block flag.
    peer.Clear();
    ASSERT_EQ (SendValue (1), 0u);
    ASSERT_TRUE (peer.WaitForAppMessages (1));
    EXPECT_NE (peer.GetAppMessages()[0].headerWord & CPG::CCPContainerMessage::timeBlock, 0);
}

TEST_F (DeviceSignals, ConsumptionReportRequestReportsToEveryKnownSource)
{
    chai->CHAILock();
    chai->GetFlowControl().SetIncomingCapacity (400);
    auto* value = CPCHAI::CAppModifierMessage::Create (chai);
    CPG::CCPContainerMessage toInput;
    toInput.SetHeaderWord (0x3784);
    // The value has to come from an input of the peer, because that makes the input a known
    // source. Only a source the device has taken something from gets a report when one is
    // requested.
    toInput.SetSource (kPeerInput);
    toInput.AddSingleTarget (CPNS::Endpoint (device->GetIdentity(), 0));
    std::uint16_t size = 0;
    ASSERT_TRUE (value->SerializeTo (toInput, size));
    value->Release();
    chai->CHAIUnlock();
    ASSERT_TRUE (script.SendContainer (toInput));
    ASSERT_TRUE (peer.WaitForAppMessages (1)); // the report for what was taken in

    CPG::CCPContainerMessage request;
    request.AddSM_SignalToDevice (0, kPeer, device->GetIdentity(),
                                  CPCHAI::CDeviceServiceHandler::kConsumptionReportRequest, 0, 0, 0, 0, {}, {});
    request.SetSourceDeviceID (kPeer);
    ASSERT_TRUE (script.SendContainer (request));
    // The list was not cleared, so 2 means the earlier report and one more for the request. The
    // loop then holds both to the same rules.
    ASSERT_TRUE (peer.WaitForAppMessages (2));
    for (const auto& report : peer.GetAppMessages())
    {
        EXPECT_EQ (report.headerWord, CPCHAI::CFlowControl::kReportContainerHeader);
        EXPECT_EQ (report.kindByte & 0x3F, CAppInternalControlMessage::kKind);
        EXPECT_EQ (report.destinations[0].deviceID, kPeer);
    }
}

} // namespace

namespace
{
using ServiceInput = OutputOnTestManager;

// The container's bytes with the first message of that code cut to `size`
// bytes (its size field says so, and the frame ends there).
std::vector<std::uint8_t> CutMessage (CPG::CCPContainerMessage& container, std::uint32_t code, std::uint16_t size)
{
    // The bytes are copied out before the blob is released, as they belong to it.
    CPG::CCPContainerMessageBlob* blob = container.SerializeToBlob();
    std::vector<std::uint8_t> bytes (blob->GetBytes(), blob->GetBytes() + blob->GetLength());
    blob->Release();
    // Looks for the code at every byte offset, lowest byte first, and leaves room for the two size
    // bytes after its four. With size 8 and the code at offset 20, bytes 24 and 25 become 8, 0 and
    // the frame ends at 28. If the code does not occur, the bytes come back uncut.
    for (std::size_t i = 0; i + 6 <= bytes.size(); ++i)
        if ((bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | (std::uint32_t)bytes[i + 3] << 24) == code)
        {
            bytes[i + 4] = (std::uint8_t)size;
            bytes[i + 5] = (std::uint8_t) (size >> 8);
            bytes.resize (i + size);
            break;
        }
    return bytes;
}

TEST_F (ServiceInput, ShortServiceMessagesAreDroppedAndTheLinkReadsOn)
{
    CPG::CCPContainerMessage remote;
    remote.AddSM_Remote_Destination (0, kPeer, device->GetIdentity(), 0x301, output->GetOutputID(), kPeerInput, {});
    remote.SetSourceDeviceID (kPeer);
    CPG::CCPContainerMessage assign;
    assign.AddSM_AssignController (device->GetIdentity(), CPNS::ControllerID (0x1003, 0, 0),
                                   CControllerAssignment (1, 2, 0, 0, 0, 0), "x");
    const std::pair<CPG::CCPContainerMessage*, std::uint32_t> cases[] = {
        {&remote, CPG::CCPMessage_SM_Remote_Destination::messageCode},
        {&assign, CPG::CCPMessage_SM_AssignController::messageCode},
    };
    // The controller that `assign` names really exists (output 0, index 0), so nothing but the cut
    // can keep the assignment from being applied.
    auto* controller = dynamic_cast<CController*> (output->CreateController ("Data", 0x1003, 0, 0, 0));
    // Size 6 leaves only the code and the size field, while 8 and 12 end inside the message's own
    // fields. The bytes are sent as a raw payload, since a container would write its size
    // correctly.
    for (const auto& [container, code] : cases)
        for (std::uint16_t size : {6, 8, 12})
            ASSERT_TRUE (manager.SendPayload (CutMessage (*container, code, size)));
    // Sync() needs the link to take in further messages, so getting past it also shows that the
    // short ones did not stop the reading.
    Sync();
    EXPECT_EQ (output->GetDestinationNumber(), 0);
    EXPECT_EQ (controller->GetAssignment()->kind, 0u);
}

TEST_F (ServiceInput, ServiceDeviceCodesMarkTheSenderReachableOrAnswer)
{
    // With its probes unanswered, the peer can become reachable only through the service message
    // sent below.
    peer.SetAnswersProbes (false);
    output->AddDestination (kPeerInput);
    CPG::CCPContainerMessage code3;
    code3.AddSM_ServiceDevice (0, kPeer, 3);
    code3.AddSingleTarget (device->GetIdentity());
    ASSERT_TRUE (script.SendContainer (code3));
    Sync();
    EXPECT_TRUE (Reachable());

    // Code 2 asks for a sign of life; the answer looked for is code 3 with the peer among its
    // destinations.
    CPG::CCPContainerMessage code2;
    code2.AddSM_ServiceDevice (0, kPeer, 2);
    code2.AddSingleTarget (device->GetIdentity());
    ASSERT_TRUE (script.SendContainer (code2));
    Sync();
    bool answered = false;
    ForEachReceivedMessage (manager,
                            [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic& m)
                            {
                                const auto* s = dynamic_cast<const CPG::CCPMessage_SM_ServiceDevice*> (&m);
                                answered = answered || (s != nullptr && s->GetService() == 3 &&
                                                        c.GetDestinations().ContainsDeviceID (kPeer));
                            });
    EXPECT_TRUE (answered);
}

} // namespace

namespace
{
using OutputSections = OutputOnTestManager;

TEST_F (OutputSections, DefaultAndOpenIndexesCountUpWithinTheirSection)
{
    chai->CHAILock();
    CPCHAI::COutputCollection& outputs = device->GetOutputs();
    // Creates an output in the given section and returns the section ID it really received. The
    // calls below build on each other: each one takes up an index that the next has to count past.
    auto create = [&] (const CPNS::SectionID& s)
    { return outputs.Create (*device, device->GetDestinationTable(), "o", 0, s)->GetSectionID(); };
    EXPECT_EQ (output->GetOutputID(), 0);
    EXPECT_EQ (output->GetSectionID(), CPNS::SectionID (CPCHAI::COutputCollection::kDefaultSection, 0));
    EXPECT_EQ (create ({}), CPNS::SectionID (CPCHAI::COutputCollection::kDefaultSection, 1));
    // Index 0xFFFF leaves the choice to the collection, which gives the next index of that
    // section, here 0 and then 1. A definite index such as 7 is kept as it is.
    EXPECT_EQ (create (CPNS::SectionID (0x10, 0xFFFF)), CPNS::SectionID (0x10, 0));
    EXPECT_EQ (create (CPNS::SectionID (0x10, 0xFFFF)), CPNS::SectionID (0x10, 1));
    EXPECT_EQ (create (CPNS::SectionID (0x10, 7)), CPNS::SectionID (0x10, 7));
    // The fixture's output and the four created above.
    EXPECT_EQ (outputs.GetCount(), 5);
    chai->CHAIUnlock();
}

TEST (OutputCompatibility, SharedPortBitsOrClockBits)
{
    struct Case
    {
        std::uint32_t capabilities, asked;
        bool compatible;
    };
    // An equal bit is not always enough: 0x1000000 does not even match itself, while 0x40000000
    // and 0x80000000 do. The match can also be one-sided: an output with 0x80000 serves a request
    // for 0x8000, but not the other way round.
    const Case cases[] = {
        {0x001, 0x001, true},          {0x002, 0x001, false},          {0x40000000, 0x40000000, true},
        {0x8000, 0x8000, true},        {0x80000, 0x8000, true},        {0x8000, 0x80000, false},
        {0x1000000, 0x1000000, false}, {0x80000000, 0x80000000, true},
    };
    ManualClock clock;
    CPMGR::CTestNetworkManager manager;
    // The manager has to be started first, because its port goes into the options of the CHAI that
    // connects to it.
    ASSERT_TRUE (manager.Start());
    auto* chai = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
    // Declared after the clock and the manager, so it is destroyed before them and the CHAI is
    // shut down while both still exist.
    ShutdownGuard guard{chai};
    auto* device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (0x30, 1, 1, 0, 0, "D"));
    for (const Case& c : cases)
        EXPECT_EQ (device->CreateOutput ("o", c.capabilities)->IsCompatible (c.asked), c.compatible)
            << std::hex << c.capabilities << " " << c.asked;
}

} // namespace
