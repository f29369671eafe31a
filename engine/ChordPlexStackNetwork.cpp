/*
 * Puts the gesture outputs on a ChordPlex CHAI and translates between the stack's endpoint and
 * assignment structs and the port's own. publish builds the device, then outputs and controllers
 * slot by slot, and connects last. The two arrays it fills serve the later calls, which find their
 * entry by turning the gesture id into a slot; a missing entry makes a call do nothing or return a
 * default. In the other direction, stack notifications carry the gesture id as user value and
 * reach events until shutdown clears that pointer.
 */
#include "engine/ChordPlexStackNetwork.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/ICHAI.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/SectionID.h"

namespace vimo
{

namespace
{
// Kind 4 with every section bit: the one section of the device and its outputs.
const CPNS::SectionID gestureSection (0x4FFFFFFFFFFFFFFFull, 0);

constexpr std::uint16_t deviceModel = 1;
// A second instance takes the next free number.
constexpr std::uint32_t raiseDuplicateNumber = CPNS::Enums::DM_RaiseNumber;
constexpr std::uint32_t deviceExtendedCapabilities = 0x800000;
// One destination, replaced on add; 0x40000 the output only declares.
constexpr std::uint32_t outputCapabilities = CPNS::Enums::IOC_SingleDestination | 0x40000;
constexpr std::uint32_t controllerKind = 0x1003;
constexpr std::uint32_t sendMode = 3;

ChordPlexDestination toDestination (const CPNS::Endpoint& e) noexcept
{
    // The disabled flag (set while unreachable) is no part of where it goes.
    return {e.deviceID.brandID, e.deviceID.modelID, e.deviceID.dupNumber, e.deviceID.moduleID, e.inoutID};
}

CPNS::Endpoint toEndpoint (const ChordPlexDestination& d) noexcept
{
    // The casts keep only the low 16 bits, so 65537 would become 1; dupnumber alone is passed on
    // without a cast.
    return {(unsigned short)d.brandid, (unsigned short)d.modelid, d.dupnumber, (unsigned short)d.moduleid,
            (unsigned short)d.inoutid};
}

ChordPlexAssignment toAssignment (const CPCHAI::CControllerAssignment& a) noexcept
{
    return {a.kind, a.number, a.index, a.availableValues, a.valueDown, a.valueUp};
}

CPCHAI::CControllerAssignment toStackAssignment (const ChordPlexAssignment& a) noexcept
{
    // Field for field the reverse of toAssignment; number, index and the two values are cut to 16
    // bits on the way.
    return {a.msgtype,         (std::uint16_t)a.msgnum,    (std::uint16_t)a.msgindex,
            a.availablevalues, (std::uint16_t)a.valuedown, (std::uint16_t)a.valueup};
}
} // namespace

ChordPlexStackNetwork::ChordPlexStackNetwork (CHAIMaker m) : maker (std::move (m))
{
    // An empty maker would throw when publish calls it, so the default is filled in here.
    if (! maker)
        maker = [] { return CPNS::CreateCHAI(); };
}

ChordPlexStackNetwork::~ChordPlexStackNetwork()
{
    // Does nothing when shutdown was already called, because chai is null by then.
    shutdown();
}

bool ChordPlexStackNetwork::publish (Events& e)
{
    // Set before the CHAI exists, so a notification raised while the outputs are being built
    // already has its receiver.
    events = &e;
    chai = maker();
    // With no CHAI, device and both arrays stay null, which leaves the other calls without effect.
    if (chai == nullptr)
        return false;

    chai->SetApplicationName (deviceName);
    device = chai->AddLocalDevice (deviceModel, 0, raiseDuplicateNumber, 0, deviceExtendedCapabilities, deviceName);
    // CreateOutput is called through the base class. The cast also gives null when no device was
    // made, so one test covers both cases.
    auto* base = dynamic_cast<CPCHAI::CBaseLocalDevice*> (device);
    if (base != nullptr)
    {
        device->SetDisplayName (CPNS::UTF8String (deviceName));
        device->SetSectionName (gestureSection, CPNS::UTF8String (sectionName));

        for (int slot = 0; slot < numGestureSlots; ++slot)
        {
            // Slot order decides the array index here, and getGestureSlot must lead back to the
            // same index later.
            const GestureId id = getGestureIdForSlot (slot);
            auto* output = base->CreateOutput (getGestureName (id).toRawUTF8(), outputCapabilities);
            if (output == nullptr)
                continue;
            // The destination notification has only the output to go by; this value tells it which
            // gesture is meant.
            output->SetUserDataUInt32 (id);
            output->SetSectionID (gestureSection);
            // Our own learn must not silence the outputs already assigned;
            // an unassigned controller sends nothing anyway.
            output->SetNetworkLearnExempt (true);
            // Both handlers are in place before the controller is created and before Connect, so
            // changes made from then on are reported.
            output->RegisterControllerNotificationHandler (this);
            output->RegisterNotificationHandler (this);
            outputs[(size_t)slot] = output;
            auto* controller = output->CreateController (controllerName, controllerKind, 0, 0, 0);
            if (controller != nullptr)
                controller->SetUserDataUInt32 (id);
            // Null is stored too if the controller could not be made; the output then stays
            // published, but its values count as unassigned.
            controllers[(size_t)slot] = controller;
        }
    }

    // Without a manager the CHAI keeps retrying by itself.
    chai->Connect();
    // True says only that there is a CHAI. A device or output that could not be made shows as null
    // in its own place.
    return true;
}

void ChordPlexStackNetwork::shutdown()
{
    // Makes a second call harmless, such as the destructor's after an explicit shutdown.
    if (chai == nullptr)
        return;
    // The stack releases its outputs on the way down; what it tells of that
    // is no news for the document, which keeps its destinations.
    chai->CHAILock();
    // Notifications run with the API lock held and read this pointer, so clearing it under the
    // same lock means none is halfway through using it.
    events = nullptr;
    chai->CHAIUnlock();

    // The members are cleared before the stack goes down, so the getters stop handing out its
    // objects first; the local pointer keeps the CHAI reachable for the last call.
    auto* ending = chai;
    chai = nullptr;
    device = nullptr;
    outputs.fill (nullptr);
    controllers.fill (nullptr);
    ending->Shutdown();
}

CPNS::IOutput* ChordPlexStackNetwork::getOutput (GestureId id) const noexcept
{
    // A negative slot means the id is not one of the gestures; checking it here keeps the array
    // index valid for every caller.
    const int slot = getGestureSlot (id);
    return slot < 0 ? nullptr : outputs[(size_t)slot];
}

CPNS::IController* ChordPlexStackNetwork::getController (GestureId id) const noexcept
{
    const int slot = getGestureSlot (id);
    return slot < 0 ? nullptr : controllers[(size_t)slot];
}

std::uint32_t ChordPlexStackNetwork::sendValue (GestureId id, std::uint16_t value)
{
    auto* controller = getController (id);
    // Without a controller the result is the unassigned status, so the caller needs no separate
    // test for a missing output.
    return controller != nullptr ? controller->SendValue (value, sendMode) : (std::uint32_t)unassigned;
}

std::uint32_t ChordPlexStackNetwork::learn (GestureId id)
{
    auto* controller = getController (id);
    return controller != nullptr ? controller->Learn() : (std::uint32_t)unassigned;
}

void ChordPlexStackNetwork::stopLearn()
{
    if (device != nullptr)
        device->StopLearn();
}

bool ChordPlexStackNetwork::isLearning()
{
    return device != nullptr && device->IsLearning();
}

ChordPlexDestination ChordPlexStackNetwork::getDestination (GestureId id)
{
    auto* output = getOutput (id);
    // The count is checked first because index 0 exists only when there is a destination. The
    // outputs are made with the single-destination capability, so looking at the first is enough.
    if (output == nullptr || output->GetDestinationNumber() == 0)
        return {};
    return toDestination (output->GetDestination (0));
}

void ChordPlexStackNetwork::addDestination (GestureId id, const ChordPlexDestination& destination)
{
    if (auto* output = getOutput (id))
        output->AddDestination (toEndpoint (destination));
}

void ChordPlexStackNetwork::removeAllDestinations (GestureId id)
{
    if (auto* output = getOutput (id))
        output->RemoveAllDestinations();
}

ChordPlexAssignment ChordPlexStackNetwork::getAssignment (GestureId id)
{
    auto* controller = getController (id);
    // Two things can be absent, the controller and its assignment; both end in a
    // default-constructed ChordPlexAssignment.
    const auto* assignment = controller != nullptr ? controller->GetAssignment() : nullptr;
    return assignment != nullptr ? toAssignment (*assignment) : ChordPlexAssignment();
}

void ChordPlexStackNetwork::assign (GestureId id, const ChordPlexAssignment& assignment)
{
    if (auto* controller = getController (id))
        controller->Assign (toStackAssignment (assignment));
}

void ChordPlexStackNetwork::resetAssignment (GestureId id)
{
    if (auto* controller = getController (id))
        controller->ResetAssignment();
}

void ChordPlexStackNetwork::OnOutput_ControllerAssignmentChange (CPNS::IController* controller,
                                                                 const CPCHAI::CControllerAssignment& assignment,
                                                                 const char*)
{
    // Runs under the API lock, the lock shutdown holds while it clears events, so the pointer
    // cannot change between this test and the call.
    if (events != nullptr && controller != nullptr)
        events->assignmentChanged ((GestureId)controller->GetUserDataUInt32(), toAssignment (assignment));
}

void ChordPlexStackNetwork::OnOutput_ControllerLearnChange (CPNS::IController* controller, bool learning)
{
    if (events != nullptr && controller != nullptr)
        events->learnChanged ((GestureId)controller->GetUserDataUInt32(), learning);
}

void ChordPlexStackNetwork::OnOutput_DestinationChange (CPNS::IOutput* output, const CPNS::Endpoint& endpoint,
                                                        CPNS::Enums::ODCOperations operation)
{
    // The id comes from the output's own user value, not the controller's, which is why publish
    // sets both.
    if (events != nullptr && output != nullptr)
        events->destinationChanged (output->GetUserDataUInt32(), toDestination (endpoint), (int)operation);
}

} // namespace vimo
