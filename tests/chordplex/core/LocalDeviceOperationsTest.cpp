/*
 * Checks what a local device keeps for itself, namely its tree of sub-devices, its numbered
 * outputs and inputs and the controllers tied to outputs, and then how it flushes its outputs. The
 * first group of tests needs no connection and reads the results straight from the device. The
 * flush tests connect to a scripted manager and use two simulated remote devices, one of which
 * reports a small capacity so that an output to it gets blocked. Messages are queued in an
 * output's container and leave with a flush, so the tests compare what is still pending with what
 * the peer received.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/IController.h"
#include "chordplex/core/IInput.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/Output.h"
#include "tools/cpmanager/RemotePeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace CHAITest;
using CPCHAI::CBaseLocalDevice;
using CPNS::IBaseLocalDevice;
using CPNS::SectionID;

namespace
{
// A CHAI that never connects, for what a device does by itself.
class DeviceOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chai = CPCHAI::CComputerCHAI::Create (TestOptions (1, clock));
        ASSERT_NE (chai, nullptr);
        device = dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (2, 26, 1, 0, 0, "Synth"));
        ASSERT_NE (device, nullptr);
    }
    void TearDown() override { chai->Shutdown(); }

    // Null when the parent refuses the module number; the cast passes a null pointer through.
    CBaseLocalDevice* Sub (CPNS::IBaseLocalDevice* parent, std::uint16_t module)
    {
        return dynamic_cast<CBaseLocalDevice*> (parent->AddSubDevice (module, 0, 0, nullptr));
    }

    ManualClock clock;
    CPCHAI::CComputerCHAI* chai = nullptr;
    CBaseLocalDevice* device = nullptr;
};

// Follows the first child and then the sibling links, so deeper levels are not included. The limit
// of 10 ends the walk if a broken link makes the chain a ring; the comparison then fails instead
// of the test hanging.
std::vector<IBaseLocalDevice*> SubDevicesOf (IBaseLocalDevice* parent)
{
    std::vector<IBaseLocalDevice*> chain;
    for (IBaseLocalDevice* d = parent->GetFirstSubDevice(); d != nullptr && chain.size() < 10;
         d = d->GetNextSiblingDevice())
        chain.push_back (d);
    return chain;
}
} // namespace

TEST_F (DeviceOperations, subDevicesChainInCreationOrderAndARemovedOneLeavesItsSiblingsLinked)
{
    // Modules 3, 1, 2 are created in this order so that creation order and module order differ.
    CBaseLocalDevice* a = Sub (device, 3);
    CBaseLocalDevice* b = Sub (device, 1);
    CBaseLocalDevice* c = Sub (device, 2);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    CBaseLocalDevice* child = Sub (a, 4);
    ASSERT_NE (child, nullptr);

    EXPECT_EQ (SubDevicesOf (device), (std::vector<IBaseLocalDevice*>{a, b, c})) << "creation order, not module order";
    EXPECT_EQ (device->GetNextSiblingDevice(), nullptr) << "a root device has no siblings";
    EXPECT_EQ (SubDevicesOf (child), std::vector<IBaseLocalDevice*>{});
    EXPECT_EQ (child->GetParentDevice(), static_cast<IBaseLocalDevice*> (a));
    EXPECT_EQ (child->GetParentDeviceID(), a->GetDeviceID());
    EXPECT_EQ (device->GetParentDevice(), nullptr);
    EXPECT_EQ (device->GetParentDeviceID(), CPNS::DeviceID());
    EXPECT_EQ (child->GetDeviceID(), CPNS::DeviceID (device->GetDeviceID().brandID, 2, 26, 4)) << "the root's family";
    EXPECT_EQ (child->GetDuplicateMode(), device->GetDuplicateMode());

    // Module 1 belongs to b, a sibling of a, and is still refused under a. Module 0 is the root's
    // own number.
    EXPECT_EQ (a->AddSubDevice (1, 0, 0, "taken"), nullptr) << "module numbers are the family's, not the parent's";
    EXPECT_EQ (device->AddSubDevice (0, 0, 0, "root"), nullptr);
    EXPECT_EQ (SubDevicesOf (a).size(), 1u) << "a refused one is not listed";

    // Removes the middle one first, so that a must be linked on to c; removing a afterwards moves
    // the head of the chain and takes module 4 along.
    ASSERT_TRUE (chai->RemoveLocalDevice (b));
    EXPECT_EQ (SubDevicesOf (device), (std::vector<IBaseLocalDevice*>{a, c}));
    EXPECT_EQ (a->GetNextSiblingDevice(), static_cast<IBaseLocalDevice*> (c));
    ASSERT_TRUE (chai->RemoveLocalDevice (a));
    EXPECT_EQ (SubDevicesOf (device), (std::vector<IBaseLocalDevice*>{c}));
    EXPECT_EQ (chai->FindLocalDevice (CPNS::DeviceID (device->GetDeviceID().brandID, 2, 26, 4)), nullptr)
        << "its sub-device went with it";
}

TEST_F (DeviceOperations, selfOrAncestorIsTrueUpTheParentChainOnly)
{
    // The tree is device over a and sibling, with child under a. The answer follows parent links
    // upwards, so neither a sibling of the parent nor a child counts, and null gives false.
    CBaseLocalDevice* a = Sub (device, 1);
    CBaseLocalDevice* sibling = Sub (device, 2);
    CBaseLocalDevice* child = Sub (a, 3);
    ASSERT_TRUE (a != nullptr && sibling != nullptr && child != nullptr);
    const struct
    {
        const char* what;
        CBaseLocalDevice* of;
        IBaseLocalDevice* asked;
        bool expected;
    } rows[] = {
        {"itself", child, child, true},       {"its parent", child, a, true}, {"its root", child, device, true},
        {"its uncle", child, sibling, false}, {"its child", a, child, false}, {"null", child, nullptr, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.of->IsSelfOrAncestor (row.asked), row.expected) << row.what;
}

TEST_F (DeviceOperations, onlyASubDeviceIsRefusedTheDuplicateNumberBitAndKeepsItsWordThen)
{
    CBaseLocalDevice* sub = Sub (device, 1);
    ASSERT_NE (sub, nullptr);
    // A known word is stored first, so that a refusal that changed it would be seen.
    ASSERT_EQ (sub->SetExtendedDevCaps (0x4), 0u);
    // The rows run in order on the same two devices. The sub-device asking for 0x18 gets result 7
    // and keeps 0x4: the permitted 0x10 is not stored either, because the word is taken whole or
    // not at all. 0x14 lacks the bit 0x8 and replaces the word.
    const struct
    {
        const char* what;
        CBaseLocalDevice* on;
        std::uint32_t asked;
        std::uint32_t result;
        std::uint32_t stored;
    } rows[] = {
        {"root, the bit", device, 0x8, 0, 0x8},          {"root, with others", device, 0x1C, 0, 0x1C},
        {"sub-device, the bit", sub, 0x8, 7, 0x4},       {"sub-device, with others", sub, 0x18, 7, 0x4},
        {"sub-device, others only", sub, 0x14, 0, 0x14},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.on->SetExtendedDevCaps (row.asked), row.result) << row.what;
        EXPECT_EQ (row.on->GetExtendedDevCaps(), row.stored) << row.what;
    }
}

TEST_F (DeviceOperations, portWalksStopAtTheEdgesAndFindNothingForNumbersWithBit0x8000)
{
    std::vector<CPNS::IOutput*> outputs;
    std::vector<CPNS::IInput*> inputs;
    for (const char* name : {"zero", "one", "two"})
    {
        outputs.push_back (device->AddOutput (0, name, SectionID()));
        inputs.push_back (device->AddInput (0u, name, SectionID()));
        ASSERT_TRUE (outputs.back() != nullptr && inputs.back() != nullptr);
    }
    EXPECT_EQ (device->GetOutputCount(), 3);
    EXPECT_EQ (device->GetInputCount(), 3);

    enum Walk
    {
        first,
        last,
        previous,
        next,
        find
    };
    // Ports are numbered from 0 to 2. The start of a walk must itself exist, so previous from 3
    // finds nothing although port 2 is there. If bit 0x8000 were dropped, 0x8001 would pass for
    // port 1 and previous would wrongly give port 0.
    const struct
    {
        Walk walk;
        std::uint16_t number;
        int expected; // -1: none
    } rows[] = {
        {first, 0, 0},      {last, 0, 2},           {find, 1, 1},     {find, 2, 2},     {find, 3, -1},
        {find, 0x8001, -1}, {find, 0x8000, -1},     {next, 0, 1},     {next, 1, 2},     {next, 2, -1},
        {next, 3, -1},      {next, 0x8000, -1},     {previous, 2, 1}, {previous, 1, 0}, {previous, 0, -1},
        {previous, 3, -1},  {previous, 0x8001, -1},
    };
    // Turns a row into a call on the outputs; first and last take no number, and find is the
    // default case. The next function does the same for the inputs, so one table serves both.
    const auto output = [&] (Walk walk, std::uint16_t n) -> CPNS::IOutput*
    {
        switch (walk)
        {
            case first:
                return device->GetFirstOutput();
            case last:
                return device->GetLastOutput();
            case previous:
                return device->GetPreviousOutput (n);
            case next:
                return device->GetNextOutput (n);
            default:
                return device->FindOutput (n);
        }
    };
    const auto input = [&] (Walk walk, std::uint16_t n) -> CPNS::IInput*
    {
        switch (walk)
        {
            case first:
                return device->GetFirstInput();
            case last:
                return device->GetLastInput();
            case previous:
                return device->GetPreviousInput (n);
            case next:
                return device->GetNextInput (n);
            default:
                return device->FindInput (n);
        }
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (output (row.walk, row.number), row.expected < 0 ? nullptr : outputs[(std::size_t)row.expected])
            << "outputs, walk " << row.walk << " from " << row.number;
        EXPECT_EQ (input (row.walk, row.number), row.expected < 0 ? nullptr : inputs[(std::size_t)row.expected])
            << "inputs, walk " << row.walk << " from " << row.number;
    }

    device->RemoveAllOutputs();
    device->RemoveAllInputs();
    EXPECT_EQ (device->GetOutputCount(), 0);
    EXPECT_EQ (device->GetInputCount(), 0);
    // Previous and next are left out, since they start from an existing port and none is left.
    for (Walk walk : {first, last, find})
    {
        EXPECT_EQ (output (walk, 0), nullptr) << walk;
        EXPECT_EQ (input (walk, 0), nullptr) << walk;
    }
}

TEST_F (DeviceOperations, anOutputWithControllerGivesTheControllerNamedLikeItsNewOutput)
{
    // An output is added beforehand so that the new one is not also the first; comparing with the
    // last output then shows that the controller belongs to the new one.
    ASSERT_NE (device->AddOutput (0, "before", SectionID()), nullptr);
    CPNS::IController* controller =
        device->AddOutputWithController (0x2, "Pitch", SectionID (0x77, 4), 0x1000, 0x1000, 7, 42);
    ASSERT_NE (controller, nullptr);
    EXPECT_EQ (controller->GetOutput(), device->GetLastOutput());
    EXPECT_EQ (device->GetOutputCount(), 2);
    EXPECT_EQ (controller->GetName(), "Pitch");
    EXPECT_EQ (controller->GetUserValue(), 42);
    EXPECT_EQ (controller->GetDefaultKind(), 0x1000u);
    EXPECT_EQ (controller->GetDefaultNumber(), 7);
    auto* output = dynamic_cast<CPCHAI::COutput*> (device->GetLastOutput());
    EXPECT_EQ (output->GetName(), "Pitch");
    EXPECT_EQ (output->GetSectionID(), SectionID (0x77, 4));
}

TEST_F (DeviceOperations, resettingControllersClearsAssignmentsAndDestinationsOfOutputsWithControllersOnly)
{
    const CPNS::Endpoint peer (CPNS::DeviceID (0x2222, 0x10, 5, 0), 1);
    CPNS::IController* controller = device->AddOutputWithController (0, "Mod", SectionID(), 0x1000, 0x1000, 7, 0);
    ASSERT_NE (controller, nullptr);
    auto* withController = dynamic_cast<CPCHAI::COutput*> (controller->GetOutput());
    auto* plain = dynamic_cast<CPCHAI::COutput*> (device->AddOutput (0, "Plain", SectionID()));
    ASSERT_NE (plain, nullptr);
    const CPCHAI::CControllerAssignment assigned (0x1000, 12, 3, 0, 0, 0);
    controller->Assign (assigned);
    ASSERT_EQ (withController->AddDestination (peer), 0u);
    ASSERT_EQ (plain->AddDestination (peer), 0u);
    // Finds out the defaults by resetting the controller once, then assigns the test value again
    // so that the reset under test has something to undo.
    const CPCHAI::CControllerAssignment defaults = [&]
    {
        controller->ResetAssignment();
        // Copied by value, because the pointer leads to the controller's current assignment, which
        // the next Assign changes.
        const CPCHAI::CControllerAssignment d = *controller->GetAssignment();
        controller->Assign (assigned);
        return d;
    }();

    device->ResetAllControllers();
    EXPECT_EQ (*controller->GetAssignment(), defaults);
    // Guards the check before it: if the defaults equalled the assigned value, that check would
    // pass without any reset.
    EXPECT_NE (*controller->GetAssignment(), assigned);
    EXPECT_EQ (withController->GetDestinationNumber(), 0);
    EXPECT_EQ (plain->GetDestinationNumber(), 1) << "an output without controllers keeps its destinations";
}

TEST_F (DeviceOperations, removingTheOutputsEndsTheLearnOfTheirController)
{
    CPNS::IController* controller = device->AddOutputWithController (0, "Mod", SectionID(), 0x1000, 0x1000, 7, 0);
    ASSERT_NE (controller, nullptr);
    ASSERT_EQ (controller->Learn(), 0u);
    ASSERT_TRUE (device->IsLearning());

    // The controller goes with its output while it is still learning, so the device must forget it
    // first. StopLearn afterwards has no learning controller to act on.
    device->RemoveAllOutputs();
    EXPECT_FALSE (device->IsLearning()) << "no learning controller is left behind its output";
    device->StopLearn();
    EXPECT_EQ (device->GetOutputCount(), 0);
}

namespace
{
const CPNS::DeviceID kNear (0x2222, 0x10, 5, 0);
const CPNS::DeviceID kFar (0x3333, 0x11, 6, 0);

// Connects first and adds the device to the running connection. The peer plays both remote
// devices, kNear and kFar, so the outputs have someone to answer their connects. The script it
// uses belongs to the base class and therefore exists before the peer is constructed.
class FlushOnTestManager : public CHAIOnTestManager
{
protected:
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
        device = dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (0x30, 1, 1, 0, 0, "Flush"));
        ASSERT_NE (device, nullptr);
    }

    // A new destination counts as usable once it is no longer disabled, so the wait comes before
    // the output is handed out. On failure the result is null, but an output that was added stays
    // on the device.
    CPCHAI::COutput* OutputTo (const CPNS::Endpoint& destination)
    {
        auto* output = dynamic_cast<CPCHAI::COutput*> (device->AddOutput (0, "Out", SectionID()));
        if (output != nullptr && output->AddDestination (destination) == 0 &&
            WaitUntil ([&] { return ! output->GetDestination (0).disabled; }))
            return output;
        return nullptr;
    }

    // Sends one message through the output under the CHAI's lock. Without flush it is left in the
    // container; with flush it is to leave at once. The test releases its own reference after the
    // call, whatever the result was.
    std::uint32_t Queue (CPCHAI::COutput& output, bool flush)
    {
        chai->CHAILock();
        auto* message = CPCHAI::CAppModifierMessage::Create (chai);
        message->SetRawValue (1);
        const std::uint32_t result = output.SendMessage (message, flush);
        message->Release();
        chai->CHAIUnlock();
        return result;
    }

    // A first message in the container means that something is still waiting to be sent.
    bool Pending (CPCHAI::COutput& output)
    {
        chai->CHAILock();
        const bool pending = output.GetContainer().GetMessages().GetFirst() != nullptr;
        chai->CHAIUnlock();
        return pending;
    }

    // The far device announces a capacity that one message uses up.
    void FarReportsCapacity (CPCHAI::COutput& to, std::uint16_t capacity)
    {
        // The report is built as the far device would send it: its source is kFar and its single
        // target is the output's endpoint, so the capacity applies to the connection between them.
        auto* report = CAppInternalControlMessage::CreateFlowControlReport (chai, 0, capacity);
        ASSERT_NE (report, nullptr);
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (CPCHAI::CFlowControl::kReportContainerHeader);
        container.SetSource (CPNS::Endpoint (kFar, 1));
        container.AddSingleTarget (to.GetEndpoint());
        std::uint16_t size = 0;
        ASSERT_TRUE (report->SerializeTo (container, size));
        report->Release();
        ASSERT_TRUE (script.SendContainer (container));
        // The query is sent after the report, so its answer tells that the report has been taken
        // in. A failed ASSERT in this helper leaves the helper alone; the test that called it runs
        // on.
        ASSERT_TRUE (AwaitOutputQueryAnswer (script, manager, kNear, device->GetIdentity(), 1));
    }

    using CAppInternalControlMessage = CPCHAI::CAppInternalControlMessage;
    CPMGR::CRemotePeer peer{script, {kNear, kFar}};
    CBaseLocalDevice* device = nullptr;
};
} // namespace

TEST_F (FlushOnTestManager, flushingStopsAtTheFirstOutputThatCannotSendAndTheLaterOnesKeepTheirContainers)
{
    CPCHAI::COutput* first = OutputTo (CPNS::Endpoint (kNear, 1));
    CPCHAI::COutput* blocked = OutputTo (CPNS::Endpoint (kFar, 1));
    CPCHAI::COutput* last = OutputTo (CPNS::Endpoint (kNear, 2));
    ASSERT_TRUE (first != nullptr && blocked != nullptr && last != nullptr);
    // The connects must have arrived before the peer is cleared below, or a late one could be
    // taken for a flushed message.
    ASSERT_TRUE (peer.WaitForAppMessages (3)); // the connects
    ASSERT_EQ (Queue (*blocked, true), 0u);    // the far device's flow entry exists now
    FarReportsCapacity (*blocked, 1);
    std::uint32_t result = 0;
    // Queues without flushing until the output answers kNotNow. Ten tries are the limit, and the
    // check after the loop fails if none of them was refused.
    for (int i = 0; i < 10 && (result = Queue (*blocked, false)) == 0; ++i)
    {
    }
    ASSERT_EQ (result, CPCHAI::COutput::kNotNow);
    ASSERT_TRUE (Pending (*blocked));
    ASSERT_EQ (Queue (*first, false), 0u);
    ASSERT_EQ (Queue (*last, false), 0u);
    // From here on, what the peer receives comes from the flush.
    peer.Clear();

    // Outputs are flushed in the order they were added. The first one sends, the second cannot and
    // its result is returned, and the third is not reached, although its own destination could
    // take the message.
    EXPECT_EQ (device->FlushOutputs(), CPCHAI::COutput::kNotNow) << "the blocked output's result, not success";
    EXPECT_FALSE (Pending (*first));
    EXPECT_TRUE (Pending (*blocked));
    EXPECT_TRUE (Pending (*last)) << "not flushed past the failure";
    ASSERT_TRUE (peer.WaitForAppMessages (1));
    // The source tells which output sent it; a message from the last output here would mean the
    // flush had gone on.
    EXPECT_EQ (peer.GetAppMessages()[0].source, first->GetEndpoint());

    // Once the stall is over the same call goes through: the first output has nothing left, and
    // the other two send what they kept, so the refusal lost no message.
    Step (*chai, clock, 600); // the far device's stall resets
    EXPECT_EQ (device->FlushOutputs(), 0u);
    EXPECT_FALSE (Pending (*blocked));
    EXPECT_FALSE (Pending (*last));
}
