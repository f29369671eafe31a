/*
 * Implements the sending end of a local device: it keeps normal and recording destinations, a
 * chain of controllers, several handler lists and the path that packs application messages into a
 * container. Adding, removing or replacing one destination flushes pending data first, then
 * informs the peer with a connect or disconnect and the handlers with an operation code.
 * SendMessage checks learn state, reachability, bulk limits and flow before it appends to a
 * container, which is addressed again when the destination lists have changed. Control messages
 * from listeners are routed to the clock, the flow state or the handlers.
 */
#include "chordplex/core/Output.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/IOutput_ClockGeneratorNotificationHandler.h"
#include "chordplex/core/IOutput_ControllerNotificationHandler.h"
#include "chordplex/core/IOutput_NotificationHandler.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/ListID.h"
#include "chordplex/core/WatchList.h"

#include <chrono>
#include <thread>

namespace CPCHAI
{
namespace
{
using Change = CPNS::IOutput_NotificationHandler;
} // namespace

// Holds the CHAI lock for a scope and gives it back on every return path. Scopes nest: AddTo holds
// one while Flush opens another, so CHAILock has to accept repeated locking by the same thread.
struct COutput::Lock
{
    explicit Lock (const COutput& output) : core (*output.GetCore()) { core.CHAILock(); }
    ~Lock() { core.CHAIUnlock(); }
    CCHAICore& core;
};

// The device's core is dereferenced while the members are built, so the device must already have
// one. Both destination lists share the same device table and flow control and differ in their
// size limit. A null name becomes an empty one.
COutput::COutput (CBaseLocalDevice& device, CDestinationDeviceTable& table, std::uint16_t id,
                  std::uint32_t capabilities, const char* name)
    : CCHAIObject (kObjectType, device.GetCore(), 0, this), m_Capabilities (capabilities),
      m_Destinations (table, &device.GetCore()->GetFlowControl(), kMaxDestinations),
      m_RecordingDestinations (table, &device.GetCore()->GetFlowControl(), kMaxRecordingDestinations),
      m_Device (device), m_ID (id), m_Name (name != nullptr ? name : ""), m_Send (*device.GetCore(), *this)
{
}

COutput::~COutput()
{
    // Lets go of the chain by its head without going through DeleteControllers, so no learn is
    // ended here.
    if (m_Controllers != nullptr)
        m_Controllers->Release();
}

bool COutput::Init()
{
    return RegisterIn (&Core().GetTrashCan());
}

CPNS::IBaseLocalDevice* COutput::GetLocalDevice()
{
    return &m_Device;
}

void COutput::RegisterNotificationHandler (CPNS::IOutput_NotificationHandler* handler)
{
    Lock lock (*this);
    m_Handlers.Register (handler);
}

void COutput::UnregisterNotificationHandler (CPNS::IOutput_NotificationHandler* handler)
{
    Lock lock (*this);
    m_Handlers.Unregister (handler);
}

void COutput::RegisterClockGeneratorNotificationHandler (CPNS::IOutput_ClockGeneratorNotificationHandler* handler)
{
    Lock lock (*this);
    m_ClockHandlers.Register (handler);
}

void COutput::UnregisterClockGeneratorNotificationHandler (CPNS::IOutput_ClockGeneratorNotificationHandler* handler)
{
    Lock lock (*this);
    m_ClockHandlers.Unregister (handler);
}

void COutput::RegisterControllerNotificationHandler (CPNS::IOutput_ControllerNotificationHandler* handler)
{
    Lock lock (*this);
    m_ControllerHandlers.Register (handler);
}

void COutput::UnregisterControllerNotificationHandler (CPNS::IOutput_ControllerNotificationHandler* handler)
{
    Lock lock (*this);
    m_ControllerHandlers.Unregister (handler);
}

// Appends a controller to the end of the chain and returns it, or returns null with the chain and
// capabilities unchanged when allocation or registration fails. One walk finds both the tail and
// the new controller's index among those of equal kind.
CPNS::IController* COutput::CreateController (const char* name, std::uint32_t kind, std::uint32_t defaultKind,
                                              std::uint16_t defaultNumber, std::uint16_t userValue)
{
    Lock lock (*this);
    std::uint16_t index = 0;
    CController* last = nullptr;
    for (CController* c = m_Controllers; c != nullptr; c = c->GetNext())
    {
        // The index counts earlier controllers of exactly this kind: after kinds A, B, A, a new A
        // gets 2 and a new B gets 1.
        if (c->GetKind() == kind)
            ++index;
        last = c;
    }
    auto* controller = new (std::nothrow) CController (*this, name, kind, defaultKind, defaultNumber, userValue, index);
    if (controller == nullptr)
        return nullptr;
    // Registration comes before linking, so a controller that fails it can be deleted directly
    // without being taken out of the chain.
    if (! controller->RegisterIn (&Core().GetTrashCan()))
    {
        delete controller;
        return nullptr;
    }
    if (last == nullptr)
        m_Controllers = controller;
    else
        last->SetNext (controller);
    static constexpr std::uint32_t kKindToCapability[][2] = {{0x1000, CPNS::Enums::IOC_ModifierParameters},
                                                             {0x2000, CPNS::Enums::IOC_SelectorParameters},
                                                             {0x4000, CPNS::Enums::IOC_TextParameters}};
    // Each kind bit is tested on its own, so a kind of 0x3000 adds both the modifier and the
    // selector capability. Bits are only added here, whatever the mask held before.
    for (const auto& pair : kKindToCapability)
        if ((kind & pair[0]) != 0)
            m_Capabilities |= pair[1];
    return controller;
}

void COutput::DeleteControllers()
{
    Lock lock (*this);
    // A learn of one of these controllers ends as any learn does, so neither the
    // network nor this CHAI's own sends stay held by it.
    if (CController* learning = m_Device.GetLearningController(); learning != nullptr && &learning->GetOwner() == this)
        m_Device.StopLearn();
    // The member is cleared before the release, so code that runs during the release no longer
    // finds the old chain through this output.
    CController* first = m_Controllers;
    m_Controllers = nullptr;
    if (first != nullptr)
        first->Release();
}

// Without controllers this does nothing, and the destinations stay as they are. Otherwise every
// assignment is reset and the normal destinations are removed; recording destinations are kept.
void COutput::ResetAllControllers()
{
    Lock lock (*this);
    if (m_Controllers == nullptr)
        return;
    for (CController* c = m_Controllers; c != nullptr; c = c->GetNext())
        c->ResetAssignment();
    RemoveAllDestinations();
}

// Takes no lock of its own while it walks the chain. Returns the first match, or null.
CController* COutput::FindController (const CPNS::ControllerID& id) const
{
    for (CController* c = m_Controllers; c != nullptr; c = c->GetNext())
        if (c->GetControllerID() == id)
            return c;
    return nullptr;
}

// Tells the core's watch list and then the device's, but only when TakeAssignmentsChanged reports
// a change, so it can be called after steps that may have changed nothing.
void COutput::NotifyControllersChanged()
{
    if (! TakeAssignmentsChanged())
        return;
    Core().GetWatchList().NotifyOutputChanged (*this);
    m_Device.GetWatchList().NotifyOutputChanged (*this);
}

void COutput::FreeHandlers() noexcept
{
    m_Handlers.Clear();
    m_ClockHandlers.Clear();
    m_ControllerHandlers.Clear();
}

void COutput::NotifyControllerLearnChange (CController* controller, bool learning)
{
    m_ControllerHandlers.ForEach (&Core().GetCerbere().GetCallbackRecord(),
                                  [&] (CPNS::IOutput_ControllerNotificationHandler* handler)
                                  { handler->OnOutput_ControllerLearnChange (controller, learning); });
}

void COutput::NotifyControllerAssignmentChange (CController* controller, const char* name)
{
    // The assignment is dereferenced for each handler, so the controller must have one when this
    // is called.
    m_ControllerHandlers.ForEach (
        &Core().GetCerbere().GetCallbackRecord(), [&] (CPNS::IOutput_ControllerNotificationHandler* handler)
        { handler->OnOutput_ControllerAssignmentChange (controller, *controller->GetAssignment(), name); });
}

// Decides whether this output fits a wanted capability mask. One shared bit among the low twelve,
// bit 30 or bit 31 is enough; sharing only 0x1000 does not pass that first test. The clock rule
// goes one way: a wanted IOC_Clock is met by an output with either IOC_Clock or IOC_ClockCapable,
// while a wanted IOC_ClockCapable does not get in through this rule.
bool COutput::IsCompatible (std::uint32_t c) const noexcept
{
    constexpr std::uint32_t kPortBits = 0xFFF, kBit30 = 0x40000000, kBit31 = 0x80000000;
    constexpr std::uint32_t kClockGenerator = CPNS::Enums::IOC_Clock, kClockCommands = CPNS::Enums::IOC_ClockCapable;
    if ((c & m_Capabilities & (kPortBits | kBit30 | kBit31)) != 0)
        return true;
    return (c & kClockGenerator) != 0 && (m_Capabilities & (kClockGenerator | kClockCommands)) != 0;
}

void COutput::SetCapabilities (std::uint32_t capabilities)
{
    Lock lock (*this);
    // Replaces the whole mask, including bits that CreateController added earlier.
    m_Capabilities = capabilities;
    m_Device.OutputCapabilitiesSet (capabilities);
}

// Built anew on each call from the device's identity, so a changed identity shows in the next
// container that is given this source.
CPNS::Endpoint COutput::GetEndpoint() const
{
    return CPNS::Endpoint (m_Device.GetIdentity(), m_ID);
}

CPNS::UTF8String COutput::GetName() const
{
    Lock lock (*this);
    return m_Name;
}

void COutput::SetName (const char* name)
{
    Lock lock (*this);
    m_Name = name != nullptr ? name : "";
}

// Sorts the output by its normal destinations alone: none, several, or a single one with or
// without the flow-capable flag. SendMessage uses the last case to decide whether a bulk message
// starts a wait. Takes no lock itself.
std::uint32_t COutput::GetDestinationMode() const
{
    const std::uint16_t count = m_Destinations.GetCount();
    if (count == 0)
        return kModeNone;
    if (count > 1)
        return kModeSeveral;
    const CDestinationItem* item = nullptr;
    m_Destinations.Get (0, item);
    // An item that could not be fetched counts as not flow capable.
    return item != nullptr && (item->flags & CDestinationItem::kFlowCapable) != 0 ? kModeOneFlowCapable : kModeOneOther;
}

// An exempt output can go on sending while the device manager's network learn countdown runs;
// SendMessage refuses the others with kLearning.
void COutput::SetNetworkLearnExempt (bool exempt) noexcept
{
    m_Flags = (std::uint8_t) (exempt ? (m_Flags | kLearnExempt) : (m_Flags & ~kLearnExempt));
}

// The operation travels as a plain integer because callers combine a change code with the
// kRecording bit; it becomes the enum type only at the handler call.
void COutput::Notify (const CPNS::Endpoint& e, std::uint32_t operation)
{
    m_Handlers.ForEach (&Core().GetCerbere().GetCallbackRecord(), [&] (CPNS::IOutput_NotificationHandler* handler)
                        { handler->OnOutput_DestinationChange (this, e, (CPNS::Enums::ODCOperations)operation); });
}

// ---- connect conversation

CAppInternalControlMessage* COutput::CreateConnect()
{
    // The flag sent is 0 for an output with the kConnectFlagZero capability and 1 otherwise. The
    // caller has to release the message, and SendControl does that for SendConnect.
    return CAppInternalControlMessage::CreateConnect (&Core(), (m_Capabilities & kConnectFlagZero) != 0 ? 0 : 1);
}

// Sends one control message to one endpoint and takes over the caller's reference. It builds a
// container of its own, so application messages waiting in the send path are neither sent nor
// disturbed. A null message, as from a failed creation, is ignored, which lets callers pass a
// creation result straight in.
void COutput::SendControl (const CPNS::Endpoint& target, CAppInternalControlMessage* message)
{
    if (message == nullptr)
        return;
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (CFlowControl::kReportContainerHeader);
    container.SetCHAIGroups (Core().GetCHAIGroups());
    container.SetSource (GetEndpoint());
    std::uint16_t size = 0;
    // Connect and disconnect are dropped silently when they cannot go.
    if (container.AddSingleTarget (target) == 0 && message->SerializeTo (container, size))
        Core().GetPort().Send (container);
    // Reached whether or not the container was sent, so the reference is given back in both cases.
    message->Release();
}

void COutput::SendConnect (const CPNS::Endpoint& e)
{
    SendControl (e, CreateConnect());
}

void COutput::SendDisconnect (const CPNS::Endpoint& e)
{
    SendControl (e, CAppInternalControlMessage::CreateDisconnect (&Core()));
}

// ---- destinations

bool COutput::HasReachableDestination()
{
    Lock lock (*this);
    return m_Destinations.HasActive (false);
}

bool COutput::HasReachableRecordingDestination()
{
    Lock lock (*this);
    return m_RecordingDestinations.HasActive (false);
}

std::uint16_t COutput::GetDestinationNumber()
{
    Lock lock (*this);
    return m_Destinations.GetCount();
}

CPNS::Endpoint COutput::GetDestination (std::uint16_t index)
{
    Lock lock (*this);
    return m_Destinations.Get (index);
}

std::uint16_t COutput::GetRecordingDestinationNumber()
{
    Lock lock (*this);
    return m_RecordingDestinations.GetCount();
}

CPNS::Endpoint COutput::GetRecordingDestination (std::uint16_t index)
{
    Lock lock (*this);
    return m_RecordingDestinations.Get (index);
}

// Shared by both lists; a recordingBit of 0 means the normal list and is otherwise merged into the
// operation code. A null endpoint is refused before anything is flushed or changed.
std::uint32_t COutput::AddTo (CDestinationCollection& list, const CPNS::Endpoint& e, std::uint32_t recordingBit)
{
    if (e.IsNull())
        return kNullEndpoint;
    Lock lock (*this);
    // Sends what is pending while the list is still the one it was addressed to, so a new
    // destination does not receive earlier messages.
    Flush();
    // An output limited to one destination makes room by dropping entries from the front. If the
    // endpoint is already first, the loop stops at once, so adding the current destination again
    // does not disconnect it. With A listed and B added, A is removed, disconnected and reported
    // before B goes in.
    if (recordingBit == 0 && (m_Capabilities & kSingleDestination) != 0)
        while (list.GetCount() > 0)
        {
            const CPNS::Endpoint first = list.Get (0);
            if (first == e)
                break;
            list.RemoveAt (0);
            // A null entry only leaves the list: there is no peer to disconnect and nothing to
            // report.
            if (! first.IsNull())
            {
                SendDisconnect (first);
                Notify (first, Change::kRemoved);
            }
        }
    std::uint32_t result = 0;
    // Add answers two questions: its return value says whether to announce the endpoint, and
    // result holds the code for the caller. When it returns false, the code is passed on with no
    // connect, clock definition or notification.
    if (list.Add (e, result))
    {
        Notify (e, recordingBit | Change::kAdded);
        SendConnect (e);
        // A new listener learns the clock at once; one already there has it.
        if (recordingBit == 0)
            m_Clock.SendClockDefinition();
        m_Device.DestinationChanged_();
    }
    return result;
}

std::uint32_t COutput::AddDestination (const CPNS::Endpoint& e)
{
    return AddTo (m_Destinations, e, 0);
}

std::uint32_t COutput::AddRecordingDestination (const CPNS::Endpoint& e)
{
    const std::uint32_t result = AddTo (m_RecordingDestinations, e, Change::kRecording);
    // The shared code for a full list is translated, so the caller can tell the recording limit
    // from the normal one.
    return result == kTooMany ? kTooManyRecording : result;
}

// Flushes before removing, so the leaving destination still gets what was sent while it was
// listed. Returns kNotThere when the endpoint was not in the list.
std::uint32_t COutput::RemoveFrom (CDestinationCollection& list, const CPNS::Endpoint& e, std::uint32_t recordingBit)
{
    Lock lock (*this);
    Flush();
    const bool removed = list.Remove (e);
    if (removed)
    {
        SendDisconnect (e);
        Notify (e, recordingBit | Change::kRemoved);
        m_Device.DestinationChanged_();
    }
    // Tested even when nothing was removed: removing an unknown endpoint from an empty list still
    // reports kNoDestinationLeft, with a null endpoint.
    if (list.GetCount() == 0)
        Notify ({}, recordingBit | Change::kNoDestinationLeft);
    return removed ? kOK : kNotThere;
}

std::uint32_t COutput::RemoveDestination (const CPNS::Endpoint& e)
{
    return RemoveFrom (m_Destinations, e, 0);
}

std::uint32_t COutput::RemoveRecordingDestination (const CPNS::Endpoint& e)
{
    return RemoveFrom (m_RecordingDestinations, e, Change::kRecording);
}

// Empties a list from the front, disconnecting and reporting each entry. disconnectNull decides
// whether a null entry also produces a disconnect; the recording list asks for that, the normal
// one does not. The closing kNoDestinationLeft goes out once, also when the list was empty from
// the start.
void COutput::RemoveAllFrom (CDestinationCollection& list, std::uint32_t recordingBit, bool disconnectNull)
{
    Lock lock (*this);
    while (list.GetCount() > 0)
    {
        // Copied before RemoveAt, since the disconnect and the notification still need the
        // endpoint afterwards.
        const CPNS::Endpoint first = list.Get (0);
        list.RemoveAt (0);
        if (! first.IsNull() || disconnectNull)
            SendDisconnect (first);
        if (! first.IsNull())
            Notify (first, recordingBit | Change::kRemoved);
    }
    m_Device.DestinationChanged_();
    Notify ({}, recordingBit | Change::kNoDestinationLeft);
}

void COutput::RemoveAllDestinations()
{
    RemoveAllFrom (m_Destinations, 0, false);
}

void COutput::RemoveAllRecordingDestinations()
{
    RemoveAllFrom (m_RecordingDestinations, Change::kRecording, true);
}

// Swaps one destination for another under a single lock. A null next endpoint returns
// kNoDestination before anything happens; an unknown previous one returns kNotThere after the
// flush, with no connect, disconnect or notification. On success the old peer is disconnected and
// reported before the new one is reported and connected.
std::uint32_t COutput::ReplaceIn (CDestinationCollection& list, const CPNS::Endpoint& previous,
                                  const CPNS::Endpoint& next, std::uint32_t recordingBit)
{
    if (next.IsNull())
        return kNoDestination;
    Lock lock (*this);
    Flush();
    if (! list.Replace (previous, next))
        return kNotThere;
    SendDisconnect (previous);
    Notify (previous, recordingBit | Change::kRemoved);
    Notify (next, recordingBit | Change::kAdded);
    SendConnect (next);
    // The new listener has not yet heard the clock definition; recording destinations are not sent
    // one on this path.
    if (recordingBit == 0)
        m_Clock.SendClockDefinition();
    m_Device.DestinationChanged_();
    return kOK;
}

std::uint32_t COutput::ReplaceDestination (const CPNS::Endpoint& previous, const CPNS::Endpoint& next)
{
    return ReplaceIn (m_Destinations, previous, next, 0);
}

std::uint32_t COutput::ReplaceRecordingDestination (const CPNS::Endpoint& previous, const CPNS::Endpoint& next)
{
    return ReplaceIn (m_RecordingDestinations, previous, next, Change::kRecording);
}

// Sends one connect to the active destinations of both lists, waiting ones included. A null
// endpoint selects them all; otherwise only those whose device has the same root as the endpoint's
// are addressed. The clock definition goes out first in either case.
void COutput::Reconnect (const CPNS::Endpoint& e)
{
    m_Clock.SendClockDefinition();
    // An upper bound for the container's address list, counted before the filter by device and the
    // removal of duplicates below.
    const std::uint16_t n =
        (std::uint16_t) (m_Destinations.CountActive (true) + m_RecordingDestinations.CountActive (true));
    if (n == 0)
        return;
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (CFlowControl::kReportContainerHeader);
    container.SetCHAIGroups (Core().GetCHAIGroups());
    container.SetSource (GetEndpoint());
    // When the container cannot hold that many destinations, the health monitor is warned and no
    // connect goes to any of them.
    if (container.InitializeDestinations (n) != 0)
    {
        Core().GetHealthMonitor().WarnTooManyDestinations (false, m_Device.GetIdentity(), m_ID);
        return;
    }
    for (CDestinationCollection* list : {&m_Destinations, &m_RecordingDestinations})
        for (std::uint16_t i = 0; i < list->GetCount(); ++i)
        {
            const CPNS::Endpoint d = list->Get (i);
            if (! list->IsActive (i, true) || d.IsNull() || (! e.IsNull() && ! e.deviceID.IsSameRoot (d.deviceID)))
                continue;
            bool listed = false;
            // An endpoint may stand in both lists but should be connected once: listed in each, it
            // counts twice in n and is added a single time.
            for (std::uint16_t j = 0; j < container.GetDestinations().GetCount() && ! listed; ++j)
                listed = container.GetDestinations()[j] == d;
            if (! listed)
                container.AddDestination (d);
        }
    // With no destination left after the filter nothing is sent, yet the pause and the device's
    // change notice below still happen.
    if (container.GetDestinations().GetCount() > 0)
        if (CAppInternalControlMessage* connect = CreateConnect())
        {
            std::uint16_t size = 0;
            if (connect->SerializeTo (container, size))
                Core().GetPort().Send (container);
            connect->Release();
        }
    // Paces a burst of reconnects (every output at once) for the network manager.
    if (const std::uint32_t ms = Core().GetOptions().reconnectPauseMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    m_Device.DestinationChanged_();
}

// Follows a device whose dupNumber has become n. Entries of the same root get the new number and
// keep brand, model, module and inoutID; null entries and those already at n are skipped.
void COutput::RenumberDestinations (const CPNS::DeviceID& d, std::uint32_t n)
{
    for (CDestinationCollection* list : {&m_Destinations, &m_RecordingDestinations})
        for (std::uint16_t i = 0; i < list->GetCount(); ++i)
        {
            const CPNS::Endpoint e = list->Get (i);
            if (e.IsNull() || ! e.deviceID.IsSameRoot (d) || e.deviceID.dupNumber == n)
                continue;
            const CPNS::DeviceID renumbered (e.deviceID.brandID, e.deviceID.modelID, n, e.deviceID.moduleID);
            list->Replace (e, CPNS::Endpoint (renumbered, e.inoutID));
        }
    // The null endpoint makes this reach all active destinations, not just the renumbered ones,
    // and it runs even when no entry changed.
    Reconnect ({});
}

// Drops the normal destinations on a device of the same root, without a disconnect or a
// notification. Recording destinations are left alone.
void COutput::RemoveDestinationsOfDevice (const CPNS::Endpoint& e)
{
    // The index moves on only when nothing was removed, because a removal brings the next entry to
    // the same place. With X1, X2, Y and device X, index 0 is removed twice and Y remains.
    for (std::uint16_t i = 0; i < m_Destinations.GetCount();)
        if (m_Destinations.Get (i).deviceID.IsSameRoot (e.deviceID))
            m_Destinations.RemoveAt (i);
        else
            ++i;
}

// As in RemoveDestinationsOfDevice, the index stays put after a removal. Each expired endpoint is
// reported to the health monitor, then to the handlers with kExpired; an expired null entry
// disappears without either.
void COutput::RemoveExpiredFrom (CDestinationCollection& list, bool recording)
{
    for (std::uint16_t i = 0; i < list.GetCount();)
    {
        if (! list.IsExpired (i))
        {
            ++i;
            continue;
        }
        const CPNS::Endpoint e = list.Get (i);
        list.RemoveAt (i);
        if (e.IsNull())
            continue;
        Core().GetHealthMonitor().WarnUnreachableDestination (GetEndpoint(), recording);
        Notify (e, (recording ? (std::uint32_t)Change::kRecording : 0u) | Change::kExpired);
        m_Device.DestinationChanged_();
    }
}

void COutput::RemoveExpiredDestinations()
{
    // The bulk wait is counted along here, ahead of the expiry scan, so this method needs a
    // regular caller even while no destination can expire.
    m_Send.TickBulkWait();
    RemoveExpiredFrom (m_Destinations, false);
    RemoveExpiredFrom (m_RecordingDestinations, true);
}

// Reports a change of reachability for every destination that matches the endpoint and returns
// whether there was one. An endpoint in both lists is reported twice, the second time with the
// kRecording bit.
bool COutput::NotifyReachability (const CPNS::Endpoint& e, bool reachable)
{
    bool matched = false;
    const std::uint32_t operation = reachable ? Change::kReachableAgain : Change::kUnreachable;
    for (CDestinationCollection* list : {&m_Destinations, &m_RecordingDestinations})
        for (std::uint16_t i = 0; i < list->GetCount(); ++i)
        {
            const CPNS::Endpoint d = list->Get (i);
            if (d.IsNull() || ! CDestinationDeviceTable::Matches (e, d.deviceID))
                continue;
            matched = true;
            Notify (d, (list == &m_RecordingDestinations ? (std::uint32_t)Change::kRecording : 0u) | operation);
        }
    return matched;
}

void COutput::SetRecording (bool on)
{
    Lock lock (*this);
    // Pending messages leave under the old setting, before the flag changes.
    Flush();
    // AddressContainer adds the recording list only while the flag is on. Turning the flag leaves
    // the list counters as they were, so SendMessage would not notice the change and the container
    // has to be invalidated here.
    if (on != IsRecording())
        InvalidateContainer();
    m_Flags = (std::uint8_t) (on ? (m_Flags | kRecordingOn) : (m_Flags & ~kRecordingOn));
}

// Routes a control message by its type. Clock data goes to the list or the clock, parameter and
// list updates to the handlers, and replies about consumption or connection also update the
// sending state that SendMessage relies on.
void COutput::DispatchControlMessage (const CAppInternalControlMessage& message)
{
    const CPNS::Endpoint source = message.GetSource();
    switch (message.GetControlType())
    {
        case CAppInternalControlMessage::clockListenerInfo:
            // The resolution travels as the low byte of the first word.
            m_Destinations.SetClockResolution (source, (std::uint8_t)message.GetWord (0));
            break;
        case CAppInternalControlMessage::clockSetPosition:
            m_Clock.OnClockPosition (message);
            break;
        case CAppInternalControlMessage::clockCommand:
            m_ClockHandlers.ForEach (&Core().GetCerbere().GetCallbackRecord(),
                                     [&] (CPNS::IOutput_ClockGeneratorNotificationHandler* handler)
                                     { handler->OnOutput_ClockCommand (this, message.GetD0()); });
            break;
        case CAppInternalControlMessage::refreshParameterDefinition:
            m_Handlers.ForEach (&Core().GetCerbere().GetCallbackRecord(),
                                [&] (CPNS::IOutput_NotificationHandler* handler)
                                { handler->OnOutput_RefreshParameterDefinition (this, source); });
            break;
        case CAppInternalControlMessage::refreshCurrentModifierParameterValue:
        case CAppInternalControlMessage::refreshCurrentSelectorParameterValue:
        case CAppInternalControlMessage::refreshCurrentTextParameterValue:
            DispatchRefresh (message);
            break;
        case CAppInternalControlMessage::dataConsumed:
            // Goes on only if a bulk wait was there to end, so an unexpected reply does not reach
            // the application.
            if (! m_Send.EndBulkWait())
                break;
            // The device's handlers stand in with code 8 only if this output has no handlers and
            // carries the capability for it.
            if (m_Handlers.IsEmpty() && (m_Capabilities & kDataConsumedToDevice) != 0)
                m_Device.NotifyHandlers (8);
            else
                m_Handlers.ForEach (&Core().GetCerbere().GetCallbackRecord(),
                                    [&] (CPNS::IOutput_NotificationHandler* handler)
                                    { handler->OnOutput_DataConsumed (this); });
            break;
        case CAppInternalControlMessage::updateIndexListContent:
        case CAppInternalControlMessage::updateSelectorItemListContent:
            DispatchListUpdate (message);
            break;
        case CAppInternalControlMessage::connectReply:
            // From here on GetDestinationMode can tell a flow-capable single destination from
            // another, which decides whether a bulk message must start a wait.
            m_Destinations.SetFlowCapable (source, message.GetD0());
            Notify (source, Change::kConnectReply);
            break;
        default:
            // Other types are not for an output.
            break;
    }
}

// Finds or creates the id object for the sender's list, numbered by word 0, and passes it to the
// handlers. Word 1 is used only for selector item lists. If no object can be had, the update is
// dropped.
void COutput::DispatchListUpdate (const CAppInternalControlMessage& message)
{
    const bool indexList = message.GetControlType() == CAppInternalControlMessage::updateIndexListContent;
    CListID* reference = Core().GetListIDs().FindOrCreate (
        &Core(), message.GetSource(), indexList ? CListID::indexList : CListID::selectorItemList, message.GetWord (0));
    if (reference == nullptr)
        return;
    m_Handlers.ForEach (&Core().GetCerbere().GetCallbackRecord(),
                        [&] (CPNS::IOutput_NotificationHandler* handler)
                        {
                            if (indexList)
                                handler->OnOutput_UpdateIndexListContent (this, reference);
                            else
                                handler->OnOutput_UpdateSelectorItemListContent (this, reference, message.GetWord (1));
                        });
    // Released only after the last handler has returned, so the object stays valid through all the
    // callbacks.
    reference->Release();
}

// Returns the first controller whose assignment matches words 0, 2 and 3 of the parameter id as
// kind, number and index. Word 1 takes no part in the comparison.
CController* COutput::FindAssignedController (const CPNS::ParameterID& parameter) const noexcept
{
    for (CController* c = m_Controllers; c != nullptr; c = c->GetNext())
    {
        const CControllerAssignment& a = *c->GetAssignment();
        if (a.kind == parameter.GetWord (0) && a.number == parameter.GetWord (2) && a.index == parameter.GetWord (3))
            return c;
    }
    return nullptr;
}

void COutput::DispatchRefresh (const CAppInternalControlMessage& message)
{
    using Type = CAppInternalControlMessage;
    // A refresh takes one of two ways. If a controller is assigned to the parameter, only the
    // controller handlers hear of it; otherwise the output's own handlers get it together with its
    // source and parameter id.
    const std::uint8_t type = message.GetControlType();
    const CPNS::ParameterID& parameter = message.GetParameterID();
    const char* text = message.GetText().GetText();
    // The selector's value comes first and its attributes second; the others carry attributes first.
    const std::uint16_t attributes = message.GetWord (type == Type::refreshCurrentSelectorParameterValue ? 1 : 0);
    const std::uint16_t selected = message.GetWord (0);
    // Read for each type, but passed on only for a selector.
    const std::uint16_t scaledPosition = message.GetWord (3);
    CPG::CTimingStatistics* record = &Core().GetCerbere().GetCallbackRecord();
    if (CController* controller = FindAssignedController (parameter))
    {
        m_ControllerHandlers.ForEach (
            record,
            [&] (CPNS::IOutput_ControllerNotificationHandler* h)
            {
                if (type == Type::refreshCurrentModifierParameterValue)
                    h->OnOutput_ControllerRefreshCurrentModifierValue (controller, message.GetValue(), text,
                                                                       attributes);
                else if (type == Type::refreshCurrentSelectorParameterValue)
                    h->OnOutput_ControllerRefreshCurrentSelectorValue (controller, selected, text, attributes,
                                                                       scaledPosition);
                else
                    h->OnOutput_ControllerRefreshCurrentTextValue (controller, text, attributes);
            });
        // Returns even when no controller handler is registered, so one refresh is not reported
        // both ways.
        return;
    }
    const CPNS::Endpoint source = message.GetSource();
    m_Handlers.ForEach (record,
                        [&] (CPNS::IOutput_NotificationHandler* h)
                        {
                            if (type == Type::refreshCurrentModifierParameterValue)
                                h->OnOutput_RefreshCurrentModifierParameterValue (this, source, parameter,
                                                                                  message.GetValue(), text, attributes);
                            else if (type == Type::refreshCurrentSelectorParameterValue)
                                h->OnOutput_RefreshCurrentSelectorParameterValue (this, source, parameter, selected,
                                                                                  text, attributes, scaledPosition);
                            else
                                h->OnOutput_RefreshCurrentTextParameterValue (this, source, parameter, text,
                                                                              attributes);
                        });
}

// ---- time stamp

void COutput::ResetTimeStamp()
{
    Lock lock (*this);
    m_Send.ResetTimeStamp();
}

void COutput::SetTimeStampFlag()
{
    Lock lock (*this);
    m_Send.SetTimeStampFlag();
}

void COutput::SetTimeStampSongPosition (std::uint32_t position)
{
    Lock lock (*this);
    m_Send.SetTimeStampSongPosition (position);
}

void COutput::SetTimeStampSystemTime (std::uint64_t time)
{
    Lock lock (*this);
    m_Send.SetTimeStampSystemTime (time);
}

void COutput::SetTimeStampNow()
{
    Lock lock (*this);
    m_Send.SetTimeStampNow();
}

// ---- send path

std::uint32_t COutput::AddressContainer (bool includeWaiting, const CPNS::Endpoint& excluded)
{
    // The recording list is added only while recording is on and only after the normal list
    // succeeded; the first failure becomes the result.
    std::uint32_t result = m_Send.AddDestinations (m_Destinations, includeWaiting, false, excluded);
    if (result == kOK && (m_Flags & kRecordingOn) != 0)
        result = m_Send.AddDestinations (m_RecordingDestinations, includeWaiting, true, excluded);
    return result;
}

// Sums both counters into one stamp, which SendMessage compares with the one taken when the
// container was addressed. This relies on the counters only rising: if one could fall, the sum
// might stay equal across a change.
std::uint32_t COutput::ListChanges() const noexcept
{
    return m_Destinations.GetChangeCount() + m_RecordingDestinations.GetChangeCount();
}

std::uint32_t COutput::PrepareContainer (bool includeWaiting)
{
    const std::uint32_t result = m_Send.Prepare (GetEndpoint(), includeWaiting);
    // A container left without its destination lists must not carry the next message.
    if (result != kOK)
        InvalidateContainer();
    else
        m_AddressedChanges = ListChanges();
    return result;
}

// Both lists must be free, and the recording list counts even while recording is off.
bool COutput::ListsFlowFree (bool includeWaiting) const
{
    return m_Destinations.IsFlowFree (includeWaiting) && m_RecordingDestinations.IsFlowFree (includeWaiting);
}

// Only clears the flag, never sets it. Once cleared, the next UpdateFlowControlState that finds
// the lists free sees a change and tells the application it may send again.
bool COutput::DestinationsFlowFree (bool includeWaiting)
{
    const bool free = ListsFlowFree (includeWaiting);
    if (! free)
        m_Flags &= (std::uint8_t)~kFlowFree;
    return free;
}

// Queues one application message and, if asked, sends the container at once. The checks run from
// general to specific, and each refusal has its own code. kNoData covers both a null message and
// one that is not a CBaseAppMessage.
std::uint32_t COutput::SendMessage (const CPNS::IBaseMessage* message, bool flush)
{
    const auto* appMessage = dynamic_cast<const CBaseAppMessage*> (message);
    if (appMessage == nullptr)
        return kNoData;
    Lock lock (*this);
    if ((m_Flags & kLearnExempt) == 0 && Core().GetDeviceManager().GetNetworkLearnCountDown() != 0)
        return kLearning;

    // With no active destination, the message can still go to those that are merely waiting, and
    // success is then reported as kWaitingOnly. If there are not even waiting ones, the container
    // is invalidated and kNoDestination returned.
    bool includeWaiting = false;
    if (m_Destinations.CountActive (false) + m_RecordingDestinations.CountActive (false) == 0)
    {
        if (! m_Destinations.HasActive (true) && ! m_RecordingDestinations.HasActive (true))
        {
            m_Send.Invalidate();
            return kNoDestination;
        }
        includeWaiting = true;
    }
    const bool bulk = CSendPath::IsBulk (*appMessage);
    // Counts every normal destination in the list, active or not, and is skipped when only waiting
    // ones are left.
    if (! includeWaiting && bulk && m_Destinations.GetCount() >= 2)
        return kBulkToSeveral;
    if (! DestinationsFlowFree (includeWaiting))
        return kNotNow;
    // A container addressed before the lists changed (one a refused bulk message left) names the old ones.
    if (m_Send.NeedsPrepare() || m_AddressedChanges != ListChanges())
        if (const std::uint32_t prepared = PrepareContainer (includeWaiting); prepared != kOK)
            return prepared;
    // When recording is on and the application has set no time stamp option, the container is
    // given the synchronized time.
    if ((m_Flags & kRecordingOn) != 0 && m_Send.GetTimeStampOptions() == 0)
        m_Send.GetContainer().SetTimeStampSystemTime (Core().GetClockFilter().GetSynchronizedTime() * 1000);
    // One bulk message at a time: the next is refused until a dataConsumed reply or the ticks in
    // RemoveExpiredDestinations bring the wait to an end.
    if (bulk && m_Send.GetBulkWait() > 0)
        return kNotNow;

    std::uint32_t checked = 0;
    // There are two outcomes to check: the returned code tells whether appending worked, and
    // checked holds the flow control verdict tested below.
    if (const std::uint32_t appended = m_Send.Append (*appMessage, includeWaiting, checked); appended != kOK)
        return appended;
    if (! CSendPath::IsAccepted (checked))
        return kNotNow; // a message appended before the refusal goes with the next send or flush
    Core().GetCerbere().CountAppMessageSent();
    // This message was still accepted, but the flag is cleared so that UpdateFlowControlState
    // reports when the lists are free again.
    if (checked == CFlowControl::kAcceptedOverCapacity)
        m_Flags &= (std::uint8_t)~kFlowFree;

    // Otherwise the message stays in the container until a later send or Flush, so several small
    // ones can travel together.
    if (flush || m_Send.IsDiagnostics() || bulk)
    {
        if (! m_Send.SendContainer())
            return kNotSent;
        // Only a single destination without the flow-capable flag starts the wait; one that has
        // the flag is held back by flow control instead.
        if (bulk && GetDestinationMode() == kModeOneOther)
            m_Send.StartBulkWait (kBulkWaitSeconds);
    }
    return includeWaiting ? kWaitingOnly : kOK;
}

std::uint32_t COutput::Flush()
{
    Lock lock (*this);
    return m_Send.Flush();
}

// Reports flow only when it differs from the stored flag, so repeated calls in the same state stay
// silent. Waiting destinations are not considered. Without handlers of its own, the output goes
// through the device's, with code 9 for free and 10 for blocked. Returns the current state in
// either case.
bool COutput::UpdateFlowControlState()
{
    Lock lock (*this);
    const bool free = ListsFlowFree (false);
    if (free == IsFlowFree())
        return free;
    m_Flags = (std::uint8_t) (free ? (m_Flags | kFlowFree) : (m_Flags & ~kFlowFree));
    if (m_Handlers.IsEmpty())
        m_Device.NotifyHandlers (free ? 9 : 10);
    else
        m_Handlers.ForEach (&Core().GetCerbere().GetCallbackRecord(), [&] (CPNS::IOutput_NotificationHandler* handler)
                            { handler->OnOutput_FlowControl (this, free); });
    return free;
}

// ---- clock, signals and value queries

std::uint32_t COutput::SendSignal (std::uint32_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                   std::uint16_t v4, const char* text, const CPNS::Endpoint& endpoint)
{
    // This and the clock and query calls after it forward to m_Clock and do not take the lock
    // here.
    return m_Clock.SendSignal (code, v1, v2, v3, v4, text, endpoint);
}

std::uint32_t COutput::SetClockDefinition (std::uint16_t clockID, std::uint8_t resolution)
{
    return m_Clock.SetClockDefinition (clockID, resolution);
}

std::uint32_t COutput::SendClockSync (std::uint16_t position)
{
    return m_Clock.SendClockSync (position);
}

std::uint32_t COutput::SetClockListener (CPNS::IInput* input)
{
    if (input == nullptr)
        return m_Clock.SetClockListener (nullptr);
    // The listener hears positions through the stack's own input; another CHAI's would outlive its core's lock.
    auto* own = dynamic_cast<CInput*> (input);
    // An input of another implementation or another core is refused, and the listener set before
    // stays in place.
    if (own == nullptr || own->GetCore() != GetCore())
        return COutputClock::kNeedsCapability;
    return m_Clock.SetClockListener (own);
}

std::uint32_t COutput::SendClockCommand (std::uint32_t command)
{
    return m_Clock.SendClockCommand (command);
}

std::uint32_t COutput::SendClockCode1 (std::uint8_t flag)
{
    // The first argument is the position code. Codes 4 and 5 carry the caller's position; the
    // others send 0 in its place.
    return m_Clock.SendClockPosition (1, flag, 0);
}

std::uint32_t COutput::SendClockCode2 (std::uint8_t flag)
{
    return m_Clock.SendClockPosition (2, flag, 0);
}

std::uint32_t COutput::SendClockCode3 (std::uint8_t flag)
{
    return m_Clock.SendClockPosition (3, flag, 0);
}

std::uint32_t COutput::SendClockCode7 (std::uint8_t flag)
{
    return m_Clock.SendClockPosition (7, flag, 0);
}

std::uint32_t COutput::SendClockCode8Or9 (std::uint8_t flag, bool b)
{
    // True selects code 8, false code 9.
    return m_Clock.SendClockPosition (b ? 8 : 9, flag, 0);
}

std::uint32_t COutput::SendClockPosition4 (std::uint8_t flag, std::uint32_t position)
{
    return m_Clock.SendClockPosition (4, flag, position);
}

std::uint32_t COutput::SendClockPosition5 (std::uint8_t flag, std::uint32_t position)
{
    return m_Clock.SendClockPosition (5, flag, position);
}

std::uint32_t COutput::SendClockCode6 (std::uint8_t flag)
{
    return m_Clock.SendClockPosition (6, flag, 0);
}

std::uint32_t COutput::QueryCurrentParameterValues()
{
    return m_Clock.QueryCurrentParameterValues();
}

} // namespace CPCHAI
