/*
 * Commands given to a remote device proxy on one CHAI are checked by what they do to a real device
 * on a second CHAI, with a router between the two. The fixture builds both sides, connects them,
 * waits until the router knows the devices and then creates the proxy. A command returns a status
 * at once, while its effect arrives later, so the tests check the status first and then poll the
 * far side under that CHAI's mutex. The far outputs are written out as one line of text, which
 * lets a single comparison catch a change in a wrong place. Further tests cover the refusals, a
 * closed link and the exact bytes of one command.
 */
#include "CHAIPairTestSupport.h"
#include "SmartConnectTestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAIDevice.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IOutput_ControllerNotificationHandler.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace CHAITest;
using CPCHAI::CBaseLocalDevice;
using CPCHAI::CControllerAssignment;
using CPCHAI::COutput;
using CPCHAI::CRemoteDevice;
using Bytes = std::vector<std::uint8_t>;

// Both CHAIs get these groups. The tests send 0x3 and 0x9 as other values, so a change that was
// kept or refused can be told from the start value.
constexpr std::uint32_t kGroups = 0x5;
constexpr std::uint32_t kDataKind = 0x1003;
// Extended capabilities: the name and the duplicate number may be changed from the network.
constexpr std::uint32_t kRenamable = 0x4 | 0x8;

// Splits the ready notices by their valid flag. The counters are atomic so that a polling test can
// read them whichever thread delivers the notice.
struct Ready : CPNS::IRemoteDevice_NotificationHandler
{
    void OnRemoteDevice_Ready (CPNS::IRemoteDevice*, bool valid) override { (valid ? good : bad)++; }
    std::atomic<int> good{0}, bad{0};
};

// Turns assignment and learn notices into lines of text in the shared log, so that a test can
// compare their content and order as strings.
struct Assignments : SeenLog, CPNS::IOutput_ControllerNotificationHandler
{
    void OnOutput_ControllerAssignmentChange (CPNS::IController*, const CControllerAssignment& a,
                                              const char* name) override
    {
        // Numbers come out in decimal: kind 1, number 0x55, index 2 and the name "Resonance" give
        // "1 85 2 Resonance".
        Add (std::to_string (a.kind) + " " + std::to_string (a.number) + " " + std::to_string (a.index) + " " + name);
    }
    void OnOutput_ControllerLearnChange (CPNS::IController* c, bool learning) override
    {
        Add ((learning ? "learn " : "unlearn ") + std::string (c->GetName().GetText()));
    }
};

// A device on the second CHAI, with two outputs, a hidden one and a sub-device
// of one output, acted on from the first CHAI through its proxy; the
// destinations point at a device of the first CHAI.
class RemoteDeviceCommands : public CHAIPairOnRouter
{
protected:
    void SetUp() override
    {
        CHAIPairOnRouter::SetUp();
        // Set before connecting, and equal on both sides: a device whose identity comes from
        // groups that share nothing with the asking CHAI's is invalid for it, and the proxy would
        // then refuse its commands.
        for (auto* chai : {first, second})
            chai->SetCHAIGroups (kGroups);
        // The sink belongs to the first CHAI and only serves as a target for destinations. Its
        // model 0x60 is what the wire test later sees as 96.
        sink = dynamic_cast<CBaseLocalDevice*> (first->AddLocalDevice (0x60, 1, 1, 0, 0, "Sink"));
        // Only the synth gets the rename and renumber capabilities; the generic change tests
        // depend on them.
        synth = dynamic_cast<CBaseLocalDevice*> (second->AddLocalDevice (0x61, 1, 1, 0, kRenamable, "Synth"));
        ASSERT_TRUE (sink != nullptr && synth != nullptr);
        module = dynamic_cast<CBaseLocalDevice*> (synth->AddSubDevice (1, 0, 0, "Module"));
        ASSERT_NE (module, nullptr);
        // The order of creation fixes the output numbers the tests use: A is 0, B is 1 and the
        // hidden H, created next, is 2. The module counts its own outputs, so M is its number 0.
        for (const char* name : {"A", "B"})
            ASSERT_NE (synth->CreateOutput (name, 0), nullptr);
        ASSERT_NE (synth->CreateOutput ("H", COutput::kHidden), nullptr);
        ASSERT_NE (module->CreateOutput ("M", 0), nullptr);
        // Both controllers sit on output A; controllers[0] is Cutoff and controllers[1] is Drive.
        for (const char* name : {"Cutoff", "Drive"})
            controllers.push_back (
                dynamic_cast<CPCHAI::CController*> (Output (0)->CreateController (name, kDataKind, 0, 0, 0)));
        Output (0)->RegisterControllerNotificationHandler (&assignments);
        synth->SetSmartConnectWireHandler (&wire);

        ASSERT_EQ (first->Connect(), 0u);
        ASSERT_EQ (second->Connect(), 0u);
        // The proxy asks the synth for its identity as soon as it is created, so the router must
        // know every device before that.
        for (auto* device : {sink, synth, module})
            ASSERT_TRUE (router.WaitForDeclared (device->GetIdentity(), kPatience));
        proxy = first->CreateRemoteDevice (synth->GetIdentity(), &ready);
        ASSERT_NE (proxy, nullptr);
        // The identity request and its answer are tasks: they run as the clock moves.
        ASSERT_TRUE (Settle ([&] { return ready.good == 1; })) << "the second CHAI answered the identity request";
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when an assertion in SetUp failed, so the proxy may still
        // be null. It is released while its CHAI still exists, before the base class takes the
        // pair down.
        if (proxy != nullptr)
            proxy->Release();
        CHAIPairOnRouter::TearDown();
    }

    CPNS::Endpoint Sink (std::uint16_t number) const { return CPNS::Endpoint (sink->GetIdentity(), number); }
    COutput* Output (std::uint16_t number) const { return synth->GetOutputs().Get (number); }

    // Every output of the synth and its module: "name:destinations/recording destinations", the
    // numbers of the sink's inputs they point at.
    std::string Destinations()
    {
        // Commands change these lists while the test polls, so the whole text is built under one
        // lock and shows a single state, never half of a change.
        CPG::CMACMutexLock lock (second->GetMutex());
        std::string text;
        for (CBaseLocalDevice* device : {synth, module})
            for (std::uint16_t i = 0; i < device->GetOutputs().GetCount(); ++i)
            {
                COutput* output = device->GetOutputs().Get (i);
                text += (text.empty() ? "" : " ") + std::string (output->GetName().GetText()) + ":";
                // Input numbers are joined without a separator: "A:12/" means inputs 1 and 2.
                // Tests that compare this text must keep to numbers of one digit.
                for (std::uint16_t d = 0; d < output->GetDestinationNumber(); ++d)
                    text += std::to_string (output->GetDestination (d).inoutID);
                text += "/";
                for (std::uint16_t d = 0; d < output->GetRecordingDestinationNumber(); ++d)
                    text += std::to_string (output->GetRecordingDestination (d).inoutID);
            }
        return text;
    }
    // Locally, so that the commands have something to remove.
    void Give (COutput* output, std::initializer_list<std::uint16_t> destinations,
               std::initializer_list<std::uint16_t> recording)
    {
        // Returns void because the ASSERT macros need it. A failure here leaves only this
        // function; the calling test goes on.
        CPG::CMACMutexLock lock (second->GetMutex());
        for (std::uint16_t d : destinations)
            ASSERT_EQ (output->AddDestination (Sink (d)), 0u);
        for (std::uint16_t d : recording)
            ASSERT_EQ (output->AddRecordingDestination (Sink (d)), 0u);
    }
    // Each command is sent, then the destinations become what the step says.
    struct Step
    {
        // Shown when the step fails, to tell the steps of one table apart.
        const char* what;
        std::function<std::uint8_t()> command;
        // The complete text of Destinations() after the step, not just the part that changes. An
        // output that should have been left alone is thus checked too.
        std::string after;
    };
    template <std::size_t N> void Run (const Step (&steps)[N])
    {
        // The steps build on each other: each starts from the state the one before left behind, so
        // their order in a table matters. A failed step does not stop the later ones, which may
        // then fail as a consequence.
        for (const Step& step : steps)
        {
            // kSent only says that the command went out. Whether the far device carried it out
            // shows in the wait that follows.
            EXPECT_EQ (step.command(), CRemoteDevice::kSent) << step.what;
            EXPECT_TRUE (WaitUntil ([&] { return Destinations() == step.after; }))
                << step.what << ": " << Destinations();
        }
    }
    // Reads the far side's learning controller under its mutex; callers compare the pointer with
    // the entries of controllers.
    CPCHAI::CController* Learning()
    {
        CPG::CMACMutexLock lock (second->GetMutex());
        return synth->GetLearningController();
    }
    // Read on the first CHAI, the side of the proxy. A value other than 0 means that it has heard
    // of a learn on the network, and the proxy refuses to start another while that lasts.
    std::uint8_t NetworkLearnCountDown()
    {
        CPG::CMACMutexLock lock (first->GetMutex());
        return first->GetDeviceManager().GetNetworkLearnCountDown();
    }

    // These three come from the CHAIs that created them and are not released by the fixture,
    // unlike the proxy.
    CBaseLocalDevice* sink = nullptr;
    CBaseLocalDevice* synth = nullptr;
    CBaseLocalDevice* module = nullptr;
    std::vector<CPCHAI::CController*> controllers;
    Assignments assignments;
    SmartConnectTest::ExchangeLog wire;
    Ready ready;
    // Created last in SetUp, so it stays null when an earlier assertion fails.
    CPNS::IRemoteDevice* proxy = nullptr;
};

TEST_F (RemoteDeviceCommands, theProxyAddsReplacesAndRemovesDestinationsOfTheFarDevicesOutputs)
{
    // The hidden output and the module start with numbers of their own, 9 and 8, in both lists. A
    // command that reached them by mistake would change that part of the text.
    Give (Output (2), {9}, {9});
    Give (module->GetOutputs().Get (0), {8}, {8});
    // Output 0xFFFF addresses the visible outputs of the device: input 2 joins A, giving "12", and
    // B, giving "2", while H keeps its 9. A replacement keeps its place in the list, so putting 3
    // for 1 turns "12" into "32" and not "23". The recording list is separate: emptying A's
    // destinations leaves its recording destination 6.
    const Step steps[] = {
        {"add", [&] { return proxy->AddDestination (0, Sink (1)); }, "A:1/ B:/ H:9/9 M:8/8"},
        {"add to every visible output", [&] { return proxy->AddDestination (0xFFFF, Sink (2)); },
         "A:12/ B:2/ H:9/9 M:8/8"},
        {"replace", [&] { return proxy->ReplaceDestination (0, Sink (1), Sink (3)); }, "A:32/ B:2/ H:9/9 M:8/8"},
        {"remove", [&] { return proxy->RemoveDestination (1, Sink (2)); }, "A:32/ B:/ H:9/9 M:8/8"},
        {"add recording", [&] { return proxy->AddRecordingDestination (1, Sink (4)); }, "A:32/ B:/4 H:9/9 M:8/8"},
        {"replace recording", [&] { return proxy->ReplaceRecordingDestination (1, Sink (4), Sink (5)); },
         "A:32/ B:/5 H:9/9 M:8/8"},
        {"add recording again", [&] { return proxy->AddRecordingDestination (0, Sink (6)); },
         "A:32/6 B:/5 H:9/9 M:8/8"},
        {"remove recording", [&] { return proxy->RemoveRecordingDestination (1, Sink (5)); }, "A:32/6 B:/ H:9/9 M:8/8"},
        {"remove all of one output", [&] { return proxy->RemoveOutputDestinations (0); }, "A:/6 B:/ H:9/9 M:8/8"},
        {"remove all recording of one output", [&] { return proxy->RemoveOutputRecordingDestinations (0); },
         "A:/ B:/ H:9/9 M:8/8"},
    };
    Run (steps);
}

TEST_F (RemoteDeviceCommands, removingAllLeavesHiddenOutputsAndTheOtherListAndReachesSubDevicesOnlyWhenAsked)
{
    // Every output gets destination 1 and recording destination 2, so the digit that disappears
    // tells which of the two lists a command emptied.
    for (std::uint16_t i = 0; i < 3; ++i)
        Give (Output (i), {1}, {2});
    Give (module->GetOutputs().Get (0), {1}, {2});
    // The flag decides whether the module is included. With false M keeps "1/2"; with true the
    // recording call leaves it "1/". H keeps "1/2" through all four steps, because these commands
    // pass over hidden outputs.
    const Step steps[] = {
        {"recording of the device", [&] { return proxy->RemoveAllRecordingDestinations (false); },
         "A:1/ B:1/ H:1/2 M:1/2"},
        {"recording with sub-devices", [&] { return proxy->RemoveAllRecordingDestinations (true); },
         "A:1/ B:1/ H:1/2 M:1/"},
        {"destinations of the device", [&] { return proxy->RemoveAllDestinations (false); }, "A:/ B:/ H:1/2 M:1/"},
        {"destinations with sub-devices", [&] { return proxy->RemoveAllDestinations (true); }, "A:/ B:/ H:1/2 M:/"},
    };
    Run (steps);
}

TEST_F (RemoteDeviceCommands, theProxyAssignsAControllerStartsAndMovesALearnAndAsksForAWire)
{
    // The ids are taken from the far device's controllers, since the commands name a controller by
    // its id.
    const CPNS::ControllerID cutoff = controllers[0]->GetControllerID();
    const CPNS::ControllerID drive = controllers[1]->GetControllerID();
    ASSERT_EQ (proxy->AssignController (cutoff, CControllerAssignment (1, 0x55, 2, 0, 0, 0), "Resonance"),
               CRemoteDevice::kSent);
    // The notice comes from the output on the far side, so the wait covers the whole way from the
    // proxy to the device.
    ASSERT_TRUE (WaitUntil ([&] { return assignments.Count() == 1; }));
    EXPECT_EQ (assignments.Seen()[0], "1 85 2 Resonance");
    EXPECT_EQ (*controllers[0]->GetAssignment(), CControllerAssignment (1, 0x55, 2, 0, 0, 0));

    // A first argument of 1 starts a learn; 0, used further down, stops one.
    ASSERT_EQ (proxy->Learn (1, cutoff), CRemoteDevice::kSent);
    ASSERT_TRUE (WaitUntil ([&] { return Learning() == controllers[0]; }));
    // The far device's learn broadcast reaches this CHAI: no learn may be asked for meanwhile.
    ASSERT_TRUE (WaitUntil ([&] { return NetworkLearnCountDown() != 0; }));
    // Refused on this side because of the countdown, although the request names a controller of
    // the same device.
    EXPECT_EQ (proxy->Learn (1, drive), CRemoteDevice::kNetworkLearnRunning);
    // Asked for from the network directly, the learn moves to the other controller of the device.
    CPG::CCPContainerMessage learn;
    // Built by hand to get past the proxy's own refusal, so that the far device has to deal with a
    // second request while it is already learning.
    ASSERT_NE (learn.AddSM_Learn (synth->GetIdentity(), 1, drive), nullptr);
    ASSERT_TRUE (script.SendContainer (learn, router.FindConnection (synth->GetIdentity())));
    ASSERT_TRUE (WaitUntil ([&] { return Learning() == controllers[1]; }));
    EXPECT_EQ (assignments.Seen().back(), "learn Drive");

    ASSERT_EQ (proxy->SmartConnectWire (sink->GetIdentity()), CRemoteDevice::kSent);
    ASSERT_TRUE (wire.WaitFor (1));
    EXPECT_EQ (wire.Last(), "wire request 96") << "with the sink, model 0x60";
}

TEST_F (RemoteDeviceCommands, aGenericChangeRenamesAndRenumbersTheFarDeviceAndTheProxyKeepsTheGroups)
{
    // A copy is needed, because the second change gives the device another number.
    const CPNS::DeviceID before = synth->GetIdentity();
    // The number sent is the one the device already has, so only the name and the groups differ
    // from its present state.
    ASSERT_EQ (proxy->SendGenericChange ("Lead", 255, before.dupNumber, 0x3), CRemoteDevice::kSent);
    // The proxy takes over the groups it sent without waiting for the far side, which is why no
    // wait is needed here.
    EXPECT_EQ (proxy->GetCHAIGroups(), 0x3u);
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            CPG::CMACMutexLock lock (second->GetMutex());
            return synth->GetDisplayName() == CPNS::UTF8String ("Lead");
        }));
    EXPECT_EQ (second->GetCHAIGroups(), kGroups) << "the device may not change its CHAI's groups";

    // Now the name stays and the number becomes 7, which makes a new identity for the device.
    ASSERT_EQ (proxy->SendGenericChange ("Lead", 255, 7, kGroups), CRemoteDevice::kSent);
    const CPNS::DeviceID renumbered (before.brandID, before.modelID, 7, 0);
    // The router finding the new identity shows that the device has declared itself again under
    // it.
    EXPECT_TRUE (Settle ([&] { return router.FindConnection (renumbered) != 0; }));
    // The same object answers to the new identity: the device was renumbered, not replaced by
    // another one.
    EXPECT_EQ (second->FindLocalDevice (renumbered), synth);
}

TEST_F (RemoteDeviceCommands, aDuplicateNumberAnotherDeviceOfTheCHAIHasIsRefusedAndTheDeviceStaysReachable)
{
    // Same model as the synth with number 2, so a synth renumbered to 2 would have the twin's
    // identity. It joins after the connection was made and is therefore declared explicitly before
    // the router can find it.
    auto* twin = dynamic_cast<CBaseLocalDevice*> (second->AddLocalDevice (0x61, 2, 1, 0, 0, "Twin"));
    ASSERT_NE (twin, nullptr);
    second->RedeclareDevices();
    ASSERT_TRUE (Settle ([&] { return router.FindConnection (twin->GetIdentity()) != 0; }));
    // One change carries both an acceptable name and a number that is taken. The new name shows
    // that the change was handled, so the number can be checked after it without guessing at a
    // delay.
    ASSERT_EQ (proxy->SendGenericChange ("Clash", 255, twin->GetIdentity().dupNumber, kGroups), CRemoteDevice::kSent);
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            CPG::CMACMutexLock lock (second->GetMutex());
            return synth->GetDisplayName() == CPNS::UTF8String ("Clash");
        }));
    {
        CPG::CMACMutexLock lock (second->GetMutex());
        EXPECT_EQ (synth->GetIdentity().dupNumber, 1u);
    }
    EXPECT_EQ (second->FindLocalDevice (synth->GetIdentity()), synth) << "still found by its own identity";
    // The proxy still addresses the device by its old identity, so a command that arrives proves
    // that the identity did not move.
    EXPECT_EQ (proxy->AddDestination (0, Sink (1)), CRemoteDevice::kSent);
    EXPECT_TRUE (WaitUntil ([&] { return Destinations() == "A:1/ B:/ H:/ M:/"; })) << Destinations();
}

TEST_F (RemoteDeviceCommands, commandsAnswer27ForALostDevice21ForANullEndpointAnd31WhileANetworkLearnRuns)
{
    // A default Endpoint is a null one, which the commands that take an Endpoint refuse.
    const CPNS::Endpoint null;
    const CPNS::ControllerID cutoff = controllers[0]->GetControllerID();
    struct Case
    {
        const char* what;
        std::function<std::uint8_t()> command;
        std::uint8_t valid; // what a valid device answers
    };
    // The seven cases with a null Endpoint come first and are refused before anything is sent; a
    // replacement is refused whichever of its two is null. The other eight are sent. Starting a
    // learn is left out, as its answer depends on the countdown. The wire request stays last,
    // because its arrival is taken as the sign that the commands before it were handled.
    const Case cases[] = {
        {"add", [&] { return proxy->AddDestination (0, null); }, CRemoteDevice::kNullEndpoint},
        {"replace, old null", [&] { return proxy->ReplaceDestination (0, null, Sink (1)); },
         CRemoteDevice::kNullEndpoint},
        {"replace, new null", [&] { return proxy->ReplaceDestination (0, Sink (1), null); },
         CRemoteDevice::kNullEndpoint},
        {"remove", [&] { return proxy->RemoveDestination (0, null); }, CRemoteDevice::kNullEndpoint},
        {"add recording", [&] { return proxy->AddRecordingDestination (0, null); }, CRemoteDevice::kNullEndpoint},
        {"replace recording", [&] { return proxy->ReplaceRecordingDestination (0, Sink (1), null); },
         CRemoteDevice::kNullEndpoint},
        {"remove recording", [&] { return proxy->RemoveRecordingDestination (0, null); }, CRemoteDevice::kNullEndpoint},
        {"remove all", [&] { return proxy->RemoveAllDestinations (true); }, CRemoteDevice::kSent},
        {"remove all recording", [&] { return proxy->RemoveAllRecordingDestinations (false); }, CRemoteDevice::kSent},
        {"remove of output", [&] { return proxy->RemoveOutputDestinations (0); }, CRemoteDevice::kSent},
        {"remove recording of output", [&] { return proxy->RemoveOutputRecordingDestinations (0); },
         CRemoteDevice::kSent},
        {"assign", [&] { return proxy->AssignController (cutoff, CControllerAssignment(), "x"); },
         CRemoteDevice::kSent},
        {"change", [&] { return proxy->SendGenericChange ("Synth", 255, 1, kGroups); }, CRemoteDevice::kSent},
        {"stop learn", [&] { return proxy->Learn (0, cutoff); }, CRemoteDevice::kSent},
        {"wire", [&] { return proxy->SmartConnectWire (sink->GetIdentity()); }, CRemoteDevice::kSent},
    };
    for (const Case& c : cases)
        EXPECT_EQ (c.command(), c.valid) << c.what;
    ASSERT_TRUE (wire.WaitFor (1)) << "the far device took every command before it";

    // A learn on the far device makes this CHAI refuse to start another.
    {
        CPG::CMACMutexLock lock (second->GetMutex());
        // Started directly on the far device, not through the proxy, so the refusal must come from
        // what this CHAI hears from the network.
        ASSERT_EQ (controllers[0]->Learn(), 0u);
    }
    ASSERT_TRUE (WaitUntil ([&] { return NetworkLearnCountDown() != 0; }));
    EXPECT_EQ (proxy->Learn (1, cutoff), CRemoteDevice::kNetworkLearnRunning);

    // Goes over the sink's connection, which is that of the first CHAI, and tells it that the
    // synth is gone.
    ASSERT_TRUE (
        script.SendDeviceLostOrNotFound (synth->GetIdentity(), 1, router.FindConnection (sink->GetIdentity())));
    ASSERT_TRUE (WaitUntil ([&] { return ! proxy->IsValid(); }));
    // The null Endpoint cases now answer kNotValid too, so validity is checked before the
    // arguments.
    for (const Case& c : cases)
        EXPECT_EQ (c.command(), CRemoteDevice::kNotValid) << c.what;
    // The countdown must still run here; otherwise the next answer would not show which of the two
    // refusals comes first.
    EXPECT_NE (NetworkLearnCountDown(), 0);
    EXPECT_EQ (proxy->Learn (1, cutoff), CRemoteDevice::kNotValid) << "validity is asked first";
    // 0x9 differs from the groups in force, so the proxy would show it if a refused change were
    // kept.
    EXPECT_EQ (proxy->SendGenericChange ("Synth", 255, 1, 0x9), CRemoteDevice::kNotValid);
    EXPECT_EQ (proxy->GetCHAIGroups(), kGroups) << "a refused change keeps nothing";
}

TEST_F (RemoteDeviceCommands, aCommandTheLinkDoesNotTakeAnswers1)
{
    // Losing the link does not make the proxy invalid, so the commands pass the validity check and
    // fail only when they are to be sent.
    first->Disconnect();
    ASSERT_TRUE (proxy->IsValid());
    EXPECT_EQ (proxy->AddDestination (0, Sink (1)), CRemoteDevice::kNotSent);
    EXPECT_EQ (proxy->SmartConnectWire (sink->GetIdentity()), CRemoteDevice::kNotSent);
}

// The first frame that the first CHAI sent carrying a remote-destination message.
Bytes DestinationContainer (const CPMGR::CTestNetworkManager& manager, std::uint64_t connection)
{
    for (const auto& frame : manager.GetReceivedFrames())
    {
        const Bytes& p = frame.frame.payload;
        // The size is tested before bytes 2 and 3 are read. These hold the service class 0x2344,
        // low byte first.
        if (frame.connection != connection || p.size() < 4 || p[2] != 0x44 || p[3] != 0x23)
            continue;
        // Looks for the message code 0x10002351, low byte first, at every position instead of
        // parsing the container. Without a match the result is empty, which the caller takes as
        // not yet arrived.
        for (std::size_t i = 0; i + 4 <= p.size(); ++i)
            if (p[i] == 0x51 && p[i + 1] == 0x23 && p[i + 2] == 0x00 && p[i + 3] == 0x10)
                return p;
    }
    return {};
}

TEST_F (RemoteDeviceCommands, aReplaceGoesAsOneContainerOfGroupsSourceTargetAndTheCommandLaidOutByHand)
{
    const CPNS::DeviceID source = [&]
    {
        CPG::CMACMutexLock lock (first->GetMutex());
        return first->GetCHAIDevice().GetDeviceID__();
    }();
    const CPNS::DeviceID target = synth->GetIdentity();
    CPNS::Endpoint next = Sink (0x0203);
    next.disabled = true;
    // The three numbers have two different bytes each, so a swapped byte order or a swapped pair
    // of Endpoints would show in the comparison.
    ASSERT_EQ (proxy->ReplaceDestination (0x0102, Sink (0x0A0B), next), CRemoteDevice::kSent);
    // The sink lives on the first CHAI, so its connection is the one the proxy's frames come in
    // on.
    const std::uint64_t connection = router.FindConnection (sink->GetIdentity());
    Bytes sent;
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            sent = DestinationContainer (manager, connection);
            return ! sent.empty();
        }));

    Bytes expected;
    // Appends the n lowest bytes of v, lowest first: 0x0102 in two bytes becomes 02 01.
    auto le = [&] (std::uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            expected.push_back ((std::uint8_t) (v >> (8 * i)));
    };
    // Ten bytes: 2 for the brand, 2 for the model, 4 for the number and 2 for the module.
    auto device = [&] (const CPNS::DeviceID& d)
    {
        le (d.brandID, 2);
        le (d.modelID, 2);
        le (d.dupNumber, 4);
        le (d.moduleID, 2);
    };
    le (0x0100, 2);  // format
    le (0x2344, 2);  // service class, addressed, groups and source present
    le (kGroups, 4); // the CHAI's groups
    device (source); // source: the CHAI's own device, number 0
    le (0, 2);
    le (0, 2); // no recording destinations
    le (1, 2); // one destination: the far device, number 0
    device (target);
    le (0, 2);
    le (1, 2); // one message (36 bytes before it: no reserved bytes)
    le (0, 2);
    le (0x10002351, 4); // remote destination
    // 35 counts the message from its code on: 4 for the code, 2 for this size, 2 for the command
    // word, 2 for the output, 12 for each Endpoint and 1 for the disabled flags.
    le (35, 2);         // its size
    le (0x0702, 2);     // replace: output number, first and second Endpoint
    le (0x0102, 2);     // the output
    device (sink->GetIdentity());
    le (0x0A0B, 2);
    device (sink->GetIdentity());
    le (0x0203, 2);
    expected.push_back (0x02); // the second Endpoint is disabled
    // 40 bytes come before the message and 35 belong to it, so this one byte brings the container
    // from 75 to 76.
    expected.push_back (0);    // reserved up to a multiple of 4
    EXPECT_EQ (sent, expected);
}

} // namespace
