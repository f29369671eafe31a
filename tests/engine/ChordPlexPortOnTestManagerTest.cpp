/*
 * Tests run a ChordPlexOutputPort over a real CHAI that talks to an in-process test manager, with
 * a scripted peer on the far side. The fixture publishes a document and a gesture queue through
 * AccessPoints, builds the port, and keeps raw pointers to the network, CHAI and device the port's
 * factories create. Control goes from peer to port as scripted containers that set destinations
 * and assignments; gesture values go the other way and are read back from the peer's log. Those
 * effects arrive on other threads, so tests wait on a condition before asserting. A derived
 * fixture sends device-information requests instead and compares the replies byte by byte.
 */
#include "engine/AccessPoints.h"
#include "engine/ChordPlexOutputPort.h"
#include "engine/ChordPlexStackNetwork.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"

#include "tests/chordplex/core/CHAITestSupport.h"
#include "tests/chordplex/core/DeviceInfoTestSupport.h"

#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "tools/cpmanager/RemotePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
using namespace vimo;
using namespace CHAITest;
using namespace DeviceInfoTest;

// A gesture id is hand, openness and type ORed together; activate() takes the same three parts out
// again to build a GestureConfig.
constexpr GestureId leftOpenX = handLeft | opennessOpen | gesturePositionX;
constexpr GestureId leftOpenY = handLeft | opennessOpen | gesturePositionY;

const CPNS::DeviceID peerDevice (0x2222, 0x10, 5, 0);
const CPNS::Endpoint peerInput (peerDevice, 3);
// The reload test writes these same values, and those of peerInput, into a fresh document, so the
// three must be changed together.
const CPCHAI::CControllerAssignment cutoff (1, 0x55, 2, 0, 0, 0xFFFF);

// The port on a real CHAI, its manager the test manager, a peer device
// behind it that sets destinations and assignments and logs what arrives.
class ChordPlexPortOnTestManager : public ::testing::Test
{
protected:
    // The order matters. The document and queue are in AccessPoints and the manager is running
    // before the port is built, because the factory reads the manager's port number. The connected
    // event then has to arrive before the device is used.
    void SetUp() override
    {
        AccessPoints::reset();
        AccessPoints::setDocument (document.get());
        AccessPoints::setGestureQueue (&queue);
        ASSERT_TRUE (manager.Start());

        // Two nested factories: the port calls the outer one for its network, and the network
        // calls the inner one for its CHAI. Each stores a raw pointer in the fixture on the way
        // out, so tests can reach objects they don't own.
        port = std::make_unique<ChordPlexOutputPort> (
            [this]
            {
                auto made = std::make_unique<ChordPlexStackNetwork> (
                    [this]
                    {
                        chai = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
                        // The recorder is registered before the CHAI is handed over, so SetUp can
                        // count the connected event it waits for below.
                        if (chai != nullptr)
                            chai->RegisterNotificationHandler (&events);
                        return chai;
                    });
                // Ownership of the network moves to the port with the return; this pointer is good
                // only while the port lives.
                network = made.get();
                return made;
            });
        ASSERT_NE (chai, nullptr);
        ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
        device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (network->getDevice());
        ASSERT_NE (device, nullptr);
        queue.addProcessor (port.get());
    }

    // The port goes first, while the document, queue, event recorder and manager it was working
    // with still exist. Resetting it is harmless if the test has already done so.
    void TearDown() override
    {
        port.reset();
        AccessPoints::reset();
    }

    // Sends one container as if the peer had written it. It returns void because gtest's ASSERT
    // macros can only be used in functions that do.
    template <typename Build> void fromPeer (Build&& build)
    {
        CPG::CCPContainerMessage container;
        ASSERT_TRUE (build (container));
        container.SetSourceDeviceID (peerDevice);
        // The count is taken before sending, so a dispatch that happens at once is still seen as
        // an increase.
        const std::uint64_t before = chai->GetPort().GetDispatchedCount();
        ASSERT_TRUE (script.SendContainer (container));
        ASSERT_TRUE (WaitUntil ([&] { return chai->GetPort().GetDispatchedCount() > before; }));
    }

    // Points the gesture's output at peerInput, then assigns its controller to cutoff. It returns
    // once the controller shows an assignment; the document and the destination's reachability may
    // follow later, so tests wait for those separately.
    void peerConnects (GestureId id)
    {
        fromPeer (
            [&] (CPG::CCPContainerMessage& c)
            {
                return c.AddSM_Remote_Destination (0, peerDevice, device->GetIdentity(), 0x301,
                                                   network->getOutput (id)->GetOutputID(), peerInput, {}) != nullptr;
            });
        fromPeer (
            [&] (CPG::CCPContainerMessage& c)
            {
                auto* controller = dynamic_cast<CPCHAI::CController*> (network->getController (id));
                return c.AddSM_AssignController (device->GetIdentity(), controller->GetControllerID(), cutoff,
                                                 "Cutoff") != nullptr;
            });
        // Another container (a probe's answer) may have raised the dispatch count first.
        ASSERT_TRUE (WaitUntil (
            [&]
            {
                // The lock is taken anew for each poll and dropped between polls, so the CHAI's
                // own threads can get in and apply the message.
                const CPG::CMACMutexLock lock (chai->GetMutex());
                return network->getController (id)->GetAssignment()->kind != 0;
            }));
    }

    // Gives the gesture the ChordPlex channel. The document is updated first because the active
    // gestures passed to the port are computed from it.
    void activate (GestureId id)
    {
        GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
        c.channel = GestureConfig::chordPlexChannel;
        document->gestureConfigChanged (c);
        port->getImpl().activeGesturesChanged (document.get(), document->computeActiveGestures());
    }

    // The raw values of the modifiers the peer received, in order.
    std::vector<std::uint16_t> modifiersAtPeer()
    {
        std::vector<std::uint16_t> values;
        // Held through the loop because the modifiers are created on the CHAI from the test's
        // thread.
        const CPG::CMACMutexLock lock (chai->GetMutex());
        for (const auto& m : peer.GetAppMessages())
        {
            // Only the low six bits of the byte are compared with the modifier kind; the two upper
            // bits are ignored.
            if ((m.kindByte & 0x3F) != CPCHAI::CAppModifierMessage::kKind)
                continue;
            auto* modifier = CPCHAI::CAppModifierMessage::CreateFromPayload (
                chai, m.payload.data(), m.payload.data() + m.payload.size(), false, false);
            if (modifier == nullptr)
                continue;
            values.push_back (modifier->GetRawValue());
            // Each created modifier is released by hand, after its value has been copied out.
            modifier->Release();
        }
        return values;
    }

    // The manager logs on its reader thread, so an earlier send may land after
    // a Clear: look at how the sequence ends, waiting until it does.
    bool modifiersAtPeerEndWith (const std::vector<std::uint16_t>& tail)
    {
        return WaitUntil (
            [&]
            {
                // One snapshot serves both the size check and the comparison. The size check comes
                // first, since stepping back from the end by more than the list holds would be
                // undefined. A log of {0, 32767, 65535} matches the tail {32767, 65535}.
                const auto all = modifiersAtPeer();
                return all.size() >= tail.size() &&
                       std::equal (tail.begin(), tail.end(), all.end() - (long)tail.size());
            });
    }

    // Members are constructed in this order and destroyed in reverse: the manager exists before
    // the script that refers to it, the script before the peer, and the clock before the recorder.
    // The port comes last, so it is the first to go.
    std::unique_ptr<VimoDocument> document = std::make_unique<VimoDocument>();
    GestureQueue queue;
    ManualClock clock;
    CPMGR::CTestNetworkManager manager;
    CPMGR::CLocalManagerScript script{manager};
    CPMGR::CRemotePeer peer{script, {peerDevice}};
    EventRecorder events{&clock};
    CPCHAI::CComputerCHAI* chai = nullptr;
    ChordPlexStackNetwork* network = nullptr;
    CPCHAI::CBaseLocalDevice* device = nullptr;
    std::unique_ptr<ChordPlexOutputPort> port;
};

TEST_F (ChordPlexPortOnTestManager, publishesTheDeviceVimoWithOneOutputAndControllerPerGesture)
{
    EXPECT_STREQ (device->GetName().GetText(), "VIMO");
    EXPECT_STREQ (device->GetSectionName (CPNS::SectionID (0x4FFFFFFFFFFFFFFFull, 0)).GetText(), "Gesture Data");
    // A fatal check, as the loop below fetches outputs by slot and dereferences them.
    ASSERT_EQ (device->GetOutputs().GetCount(), numGestureSlots);
    for (int slot = 0; slot < numGestureSlots; ++slot)
    {
        const GestureId id = getGestureIdForSlot (slot);
        auto* output = device->GetOutputs().Get ((std::uint16_t)slot);
        EXPECT_EQ (output->GetUserDataUInt32(), id);
        EXPECT_EQ (output->GetSectionID(), CPNS::SectionID (0x4FFFFFFFFFFFFFFFull, 0));
        EXPECT_EQ (juce::String (output->GetName().GetText()), getGestureName (id));
        ASSERT_NE (network->getController (id), nullptr);
        EXPECT_STREQ (network->getController (id)->GetName().GetText(), "Data");
        // The gesture rides in the object's user data; peers see a controller value of 0.
        EXPECT_EQ (network->getController (id)->GetUserDataUInt32(), (std::uint32_t)id);
        EXPECT_EQ (network->getController (id)->GetUserValue(), 0);
    }
}

TEST_F (ChordPlexPortOnTestManager, valuesReachThePeerAndWhatItSetSurvivesAReload)
{
    activate (leftOpenX);
    EXPECT_TRUE (port->isLearning()); // nothing stored yet for the gesture

    peerConnects (leftOpenX);
    // The assignment travels from the controller into the document after peerConnects has
    // returned, hence another wait.
    ASSERT_TRUE (WaitUntil ([&] { return document->hasChordPlexAssignment (leftOpenX); }));
    ASSERT_TRUE (peer.WaitForProbes (1));
    ASSERT_TRUE (WaitUntil ([&] { return network->getOutput (leftOpenX)->HasReachableDestination(); }));

    peer.Clear();
    port->processGesture (leftOpenX, 0.5);
    port->processGesture (leftOpenX, 1.0);
    ASSERT_TRUE (peer.WaitForAppMessages (2));
    // Values scale to 16 bits and the fraction is dropped: 0.5 * 65535 = 32767.5 arrives as 32767,
    // and 1.0 as 65535.
    EXPECT_TRUE (modifiersAtPeerEndWith ({32767, 65535}));

    // Closing disconnects every output and forgets the destinations.
    port->getImpl().documentClosing (document.get());
    EXPECT_EQ (network->getOutput (leftOpenX)->GetDestinationNumber(), 0);
    EXPECT_FALSE (document->hasChordPlexAssignment (leftOpenX));

    // A reloaded document puts its destination and assignment back.
    auto reloaded = std::make_unique<VimoDocument>();
    reloaded->setChordPlexDestination (leftOpenX, ChordPlexDestination (0x2222, 0x10, 5, 0, 3));
    reloaded->setChordPlexAssignment (leftOpenX, ChordPlexAssignment (1, 0x55, 2, 0, 0, 0xFFFF));
    // AccessPoints switches to the new document before the move below, which destroys the old one.
    AccessPoints::exchangeDocument (reloaded.get());
    document = std::move (reloaded);
    activate (leftOpenX); // its zero has nowhere to go yet
    // This call makes the port take up the stored destination and assignment; no peer message is
    // sent in this half of the test.
    port->getImpl().documentChanged (document.get());
    EXPECT_FALSE (port->isLearning()); // ended by the restored assignment

    ASSERT_TRUE (WaitUntil ([&] { return network->getOutput (leftOpenX)->HasReachableDestination(); }));
    peer.Clear();
    port->processGesture (leftOpenX, 0.25);
    ASSERT_TRUE (peer.WaitForAppMessages (1));
    // 0.25 * 65535 = 16383.75, cut to 16383.
    EXPECT_TRUE (modifiersAtPeerEndWith ({16383}));
}

// Learning is started by the second gesture only after the first is connected, so a value arriving
// for the first shows that learn mode doesn't hold back assigned outputs.
TEST_F (ChordPlexPortOnTestManager, assignedOutputsKeepSendingWhileAnotherGestureLearns)
{
    activate (leftOpenX);
    peerConnects (leftOpenX);
    ASSERT_TRUE (WaitUntil ([&] { return network->getOutput (leftOpenX)->HasReachableDestination(); }));

    activate (leftOpenY); // unassigned: goes into learn
    ASSERT_TRUE (port->isLearning());
    peer.Clear();
    port->processGesture (leftOpenX, 0.5);
    ASSERT_TRUE (peer.WaitForAppMessages (1));
    EXPECT_TRUE (modifiersAtPeerEndWith ({32767}));
}

TEST_F (ChordPlexPortOnTestManager, aPeerRemovingTheDestinationUpdatesTheDocument)
{
    activate (leftOpenX);
    peerConnects (leftOpenX);
    ASSERT_TRUE (WaitUntil ([&] { return document->hasChordPlexAssignment (leftOpenX); }));

    fromPeer (
        [&] (CPG::CCPContainerMessage& c)
        {
            // The same message as in peerConnects, for the same output and input, but with 0x303
            // in place of 0x301.
            return c.AddSM_Remote_Destination (0, peerDevice, device->GetIdentity(), 0x303,
                                               network->getOutput (leftOpenX)->GetOutputID(), peerInput, {}) != nullptr;
        });
    EXPECT_TRUE (WaitUntil ([&] { return ! document->hasChordPlexAssignment (leftOpenX); })); // the destination is gone
}

TEST_F (ChordPlexPortOnTestManager, aDroppedConnectionBlocksNothingAndSendingResumesAfterTheReconnect)
{
    activate (leftOpenX);
    peerConnects (leftOpenX);
    ASSERT_TRUE (WaitUntil ([&] { return network->getOutput (leftOpenX)->HasReachableDestination(); }));

    manager.ResetConnection();
    // Waiting for the client to be gone makes sure the hundred values below are sent with the
    // connection down.
    ASSERT_TRUE (manager.WaitForClientGone (kPatience));
    for (int i = 0; i < 100; ++i)
        port->processGesture (leftOpenX, i / 100.0); // refused while down, never waiting

    // The clock is manual, so time has to be stepped for the reconnect to come due. The connection
    // from SetUp was the first accepted; a count of 2 therefore means a new one, not the old one
    // still counted as connected.
    StepUntil (*chai, clock, 20000, [&] { return manager.GetAcceptedCount() >= 2 && chai->IsConnected(); });
    ASSERT_TRUE (chai->IsConnected());
    StepUntil (*chai, clock, 20000, [&] { return network->getOutput (leftOpenX)->HasReachableDestination(); });
    ASSERT_TRUE (network->getOutput (leftOpenX)->HasReachableDestination());

    peer.Clear();
    port->processGesture (leftOpenX, 0.75);
    // 0.75 * 65535 = 49151.25, cut to 49151. The helper waits for this value to be last.
    EXPECT_TRUE (modifiersAtPeerEndWith ({49151}));
}

TEST_F (ChordPlexPortOnTestManager, shutdownEndsWhenTheManagerStoppedReading)
{
    activate (leftOpenX);
    peerConnects (leftOpenX);
    ASSERT_TRUE (WaitUntil ([&] { return network->getOutput (leftOpenX)->HasReachableDestination(); }));

    manager.SetReading (false);
    // Successive values differ, running from 0.0 to 0.999 and then starting over.
    for (int i = 0; i < 20000; ++i)
        port->processGesture (leftOpenX, (i % 1000) / 1000.0); // fills the socket; each send is bounded
    port.reset();                                              // the stack's threads end
    EXPECT_EQ (chai != nullptr, true);
    // Reading resumes before the fixture takes the manager down.
    manager.SetReading (true);
}
} // namespace

namespace
{
const CPNS::SectionID gestures (0x4FFFFFFFFFFFFFFFull, 0);

// A peer's controller view of VIMO: one device-information request at a time, answered by the CHAI thread.
class VimoDescribedToAPeer : public ChordPlexPortOnTestManager
{
protected:
    struct Answer
    {
        std::vector<std::uint8_t> item; // from offset 18, after the header
        CPNS::ControllerID controller;
        std::uint16_t number = 0;
        std::string text;
    };

    // Sends one request from the peer and waits for its reply. On a timeout the test is marked
    // failed but goes on with an empty answer, since a function returning a value can't use
    // ASSERT.
    Answer ask (std::uint16_t kind, std::uint16_t p1, std::uint16_t p2 = 0, std::uint16_t p3 = 0,
                const CPNS::SectionID& section = {}, const CPNS::ControllerID& controller = {})
    {
        // A fresh id per request lets findReply pick its own reply out of a log that still holds
        // the earlier ones.
        const std::uint16_t id = ++transaction;
        CPG::CCPContainerMessage request;
        request.AddSM_GetDeviceInfoRequest (peerDevice, device->GetIdentity(), id, kind, p1, p2, p3, 0, section, {},
                                            controller);
        EXPECT_TRUE (script.SendContainer (request));
        Answer answer;
        EXPECT_TRUE (WaitUntil ([&] { return findReply (id, answer); })) << kind;
        return answer;
    }

private:
    // Searches the whole log on each poll. The item is filled only when the reply holds exactly
    // one; otherwise it stays empty while the other fields are still set.
    bool findReply (std::uint16_t id, Answer& answer)
    {
        bool found = false;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* reply = dynamic_cast<const CPG::CCPMessage_SM_GetDeviceInfoReply*> (&m);
                                    if (reply == nullptr || reply->GetTransactionId() != id)
                                        return;
                                    answer.controller = reply->GetControllerID();
                                    answer.number = reply->GetNumber (1);
                                    answer.text = reply->GetText (1).GetText();
                                    found = true;
                                });
        if (! found)
            return false;
        const auto items = RawItems (manager, id);
        if (items.size() == 1)
            answer.item = items[0];
        return true;
    }

    std::uint16_t transaction = 0x100;
};
} // namespace

TEST_F (VimoDescribedToAPeer, aPeerWalksTheFortyOutputsAndTheirDataControllers)
{
    // Output capabilities 0x4040000 and 0x4 for the controller kind 0x1003.
    const auto outputCapabilities = Bytes ({0x04, 0x00, 0x04, 0x04, 0, 0, 0, 0});
    // The capability bytes are little-endian: 04 00 04 04 reads as 0x4040004, both flags combined.
    // The zeros after a name depend on its length, two after these 24 characters and three after
    // the 35 of the last output, so renaming a gesture changes the padding as well.
    const auto firstOutput = Bytes ({0, 0, 0x03, 0x43, 0x02, 0x10}) + Text ("Left Hand Open : Present") +
                             Bytes ({0, 0}) + outputCapabilities + kGesturesWire + Bytes ({0, 0}) +
                             Text ("Gesture Data") + Bytes ({0, 0});
    const auto lastOutput = Bytes ({0, 0, 0x03, 0x43, 0x02, 0x10}) + Text ("Right Hand Closed : Yaw Inclination") +
                            Bytes ({0, 0, 0}) + outputCapabilities + kGesturesWire + Bytes ({39, 0}) +
                            Text ("Gesture Data") + Bytes ({0, 0});
    // "Data", kind 0x1003, no default, no assignment and a controller value of 0.
    auto dataController = [&] (int output)
    {
        // The slot and the kind are both little-endian 16-bit values: slot 39 gives 39, 0 and kind
        // 0x1003 gives 03 10.
        return Bytes ({0, 0, 0x20, 0x01, 0x7E, 0x30}) + Text ("Data") + Bytes ({0, 0}) +
               Bytes ({output, 0x00, 0x03, 0x10, 0x00, 0x00, 0, 0}) + kGesturesWire +
               Bytes ({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    };

    // The first request starts the walk and each later one passes the number just received. Forty
    // outputs plus the closing empty item make 41 answers; the size limit ends the loop even if
    // that item never comes.
    std::vector<Answer> outputs{ask (0x026, 0)};
    while (outputs.back().item != kNoItem && outputs.size() <= 40)
        outputs.push_back (ask (0x227, 0, outputs.back().number));
    ASSERT_EQ (outputs.size(), 41u) << "40 outputs, then no item after the last";
    EXPECT_EQ (outputs[0].item, firstOutput);
    EXPECT_EQ (outputs[39].item, lastOutput);
    for (int slot = 0; slot < 40; ++slot)
    {
        EXPECT_EQ (outputs[(size_t)slot].number, slot);
        EXPECT_EQ (juce::String (outputs[(size_t)slot].text), getGestureName (getGestureIdForSlot (slot)));
    }

    // The same walk, limited to the gesture section and continued from the previous controller's
    // id rather than a number.
    std::vector<Answer> controllers{ask (0x1138, 0xFFFF, 0, 0, gestures)};
    while (controllers.back().item != kNoItem && controllers.size() <= 40)
        controllers.push_back (ask (0x513A, 0xFFFF, 0, 0, gestures, controllers.back().controller));
    ASSERT_EQ (controllers.size(), 41u) << "one Data controller per output, then no item";
    EXPECT_EQ (controllers[0].item, dataController (0));
    EXPECT_EQ (controllers[39].item, dataController (39));
    for (int slot = 0; slot < 40; ++slot)
        EXPECT_EQ (controllers[(size_t)slot].controller, CPNS::ControllerID (0x1003, (std::uint16_t)slot, 0));

    // Property 129, the output count: 40 as 64-bit data.
    EXPECT_EQ (ask (0x328, 129, 5).item,
               Bytes ({0, 0, 0x17, 0x00, 0x82, 0x00, 40, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x00, 0, 0}));
    // The text joins the device name and the first output's name with a slash.
    EXPECT_EQ (ask (0x302, 0, 1).text, "VIMO/Left Hand Open : Present");
}

TEST_F (VimoDescribedToAPeer, aDestinationThePeerSetIsDescribedWithItsInput)
{
    peerConnects (leftOpenX);
    const std::uint16_t number = network->getOutput (leftOpenX)->GetOutputID();
    // The expected bytes describe an enabled destination, so the request waits until the output
    // shows one.
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            const CPG::CMACMutexLock lock (chai->GetMutex());
            const CPNS::Endpoint e = network->getOutput (leftOpenX)->GetDestination (0);
            return ! e.IsNull() && ! e.disabled;
        }));
    // The peer (0x2222, 0x10, 5, 0), input 3, reachable.
    EXPECT_EQ (ask (0x605, 0, number, 0).item,
               Bytes ({0,    0,    0x05, 0x10, 0x1E, 0x00,   0x22, 0x22, 0x10, 0x00, 0x05, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0,    0,    number, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}));
    // The last argument is the destination's index; with a single destination, index 1 yields no
    // item.
    EXPECT_EQ (ask (0x605, 0, number, 1).item, kNoItem);
}
