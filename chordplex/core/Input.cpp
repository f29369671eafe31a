/*
 * Receives messages for one input of a local device and sends replies and notices back to the
 * sources that feed it. An arriving message first records its source, then goes to the parameter
 * of matching kind and number, or failing that to the notification handlers. Control messages
 * connect and disconnect sources and drive the clock, for which one source at a time is
 * remembered. Outgoing messages are packed into a container and handed to the core's port. Calls
 * that change handlers or parameters take the API lock, while the receiving methods do not take it
 * themselves.
 */
#include "chordplex/core/Input.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/CHAIPort.h"
#include "chordplex/core/FlowControl.h"
#include "chordplex/core/IInput_ClockListenerControlNotificationHandler.h"
#include "chordplex/core/IInput_NotificationHandler.h"
#include "chordplex/core/IndexList.h"
#include "chordplex/core/ModifierParameter.h"
#include "chordplex/core/SelectorItemList.h"
#include "chordplex/core/SelectorParameter.h"
#include "chordplex/core/TextParameter.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/MACMutexLock.h"

namespace CPCHAI
{
namespace
{
// Holds the API lock for one interface call.
class Locked
{
public:
    explicit Locked (CCHAICore* core) : m_Lock (core->GetMutex()) {}

private:
    // Released when the Locked object leaves its scope, so early returns in the methods below need
    // no unlocking of their own.
    CPG::CMACMutexLock m_Lock;
};

constexpr std::uint16_t kAutoTextAttribute2 = 1024;
} // namespace

CInput::CInput (CBaseLocalDevice& device, CEndpointRefArray& table, const char* name, std::uint32_t capabilities,
                const CPNS::SectionID& section, std::uint16_t id)
    : CCHAIObject (kObjectType, device.GetCore(), 0, nullptr), m_Device (device), m_Capabilities (capabilities),
      m_Sources (table), m_Section (section), m_Name (name != nullptr ? name : ""), m_ID (id)
{
}

CInput::~CInput()
{
    // The handler collections are emptied first, so no handler can be called through them while
    // the parameters are being released.
    FreeHandlers();
    RemoveAllParameters();
}

void CInput::FreeHandlers() noexcept
{
    m_Handlers.Clear();
    m_RecordingHandlers.Clear();
    m_ClockHandlers.Clear();
    m_ParameterHandlers.Clear();
}

CPG::CTimingStatistics* CInput::TimingRecord() const noexcept
{
    return &GetCore()->GetCerbere().GetCallbackRecord();
}

CPNS::IBaseLocalDevice* CInput::GetLocalDevice()
{
    return &m_Device;
}

void CInput::RegisterNotificationHandler (CPNS::IInput_NotificationHandler* handler)
{
    Locked lock (GetCore());
    m_Handlers.Register (handler);
}

void CInput::UnregisterNotificationHandler (CPNS::IInput_NotificationHandler* handler)
{
    Locked lock (GetCore());
    m_Handlers.Unregister (handler);
}

// A handler collection that raises capability bits while it holds a handler.
template <typename T> void CInput::RegisterFlagged (CHandlerCollection<T>& handlers, T handler, std::uint32_t bits)
{
    // One lock covers both the collection and the capability bits, so another thread that takes
    // the lock cannot find them out of step. A null handler clears the bits instead of raising
    // them.
    Locked lock (GetCore());
    handlers.Register (handler);
    if (handler != nullptr)
        m_Capabilities |= bits;
    else
        m_Capabilities &= ~bits;
}

template <typename T> void CInput::UnregisterFlagged (CHandlerCollection<T>& handlers, T handler, std::uint32_t bits)
{
    Locked lock (GetCore());
    handlers.Unregister (handler);
    // The bits stay up while another handler remains; only the removal that empties the collection
    // clears them.
    if (handlers.IsEmpty())
        m_Capabilities &= ~bits;
}

void CInput::RegisterRecordingNotificationHandler (CPNS::IInput_NotificationHandler* handler)
{
    RegisterFlagged (m_RecordingHandlers, handler, kRecording);
}

void CInput::UnregisterRecordingNotificationHandler (CPNS::IInput_NotificationHandler* handler)
{
    UnregisterFlagged (m_RecordingHandlers, handler, kRecording);
}

void CInput::RegisterClockListenerHandler (CPNS::IInput_ClockListenerControlNotificationHandler* handler)
{
    RegisterFlagged (m_ClockHandlers, handler, kClockListenerSet);
}

void CInput::UnregisterClockListenerHandler (CPNS::IInput_ClockListenerControlNotificationHandler* handler)
{
    UnregisterFlagged (m_ClockHandlers, handler, kClockListenerSet);
}

void CInput::RegisterParameterHandler (CPNS::IInput_ParameterNotificationHandler* handler)
{
    Locked lock (GetCore());
    m_ParameterHandlers.Register (handler);
}

void CInput::UnregisterParameterHandler (CPNS::IInput_ParameterNotificationHandler* handler)
{
    Locked lock (GetCore());
    m_ParameterHandlers.Unregister (handler);
}

void CInput::SetName (const char* name)
{
    Locked lock (GetCore());
    m_Name = name != nullptr ? name : "";
}

CPNS::UTF8String CInput::GetName()
{
    Locked lock (GetCore());
    return m_Name;
}

CPNS::UTF8String CInput::GetFullName()
{
    Locked lock (GetCore());
    // A device path of "rack/synth" and the name "In" give "rack/synth/In".
    return m_Device.GetPathName() + "/" + m_Name;
}

bool CInput::HasCapability (std::uint32_t mask)
{
    // One shared bit is enough, not the whole mask: mask 0x6 against capabilities 0x2 is true. The
    // clock listener group is special, as any bit of it in the mask is answered by kClockListener
    // alone. Bits outside the low twelve, that group and the top two are ignored.
    const std::uint32_t c = m_Capabilities;
    return (mask & c & 0x00000FFFu) != 0 || ((mask & kClockListenerSet) != 0 && (c & kClockListener) != 0) ||
           ((mask & c & 0x40000000u) != 0) || ((mask & c & 0x80000000u) != 0);
}

CPNS::Endpoint CInput::GetEndpoint()
{
    return CPNS::Endpoint (m_Device.GetIdentity(), m_ID);
}

// ---- parameters

CParameter* CInput::Append (CParameter* parameter, std::uint32_t capability)
{
    // A failed creation passes through as null and leaves the list and the capability bits
    // unchanged, so the Create methods can hand over their result unchecked.
    if (parameter == nullptr)
        return nullptr;
    if (m_Parameters == nullptr)
        m_Parameters = parameter;
    else
    {
        // New parameters go to the tail, which keeps the list in creation order. FindParameter
        // takes the first match, so of two parameters with the same kind and number the older one
        // is tried first.
        CParameter* last = m_Parameters;
        while (last->GetNext() != nullptr)
            last = last->GetNext();
        last->SetNext (parameter);
    }
    m_Capabilities |= capability;
    return parameter;
}

CPNS::IParameter* CInput::CreateModifierParameter (const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                                   std::uint16_t valueA, const char* text1, const char* text2,
                                                   const char* text3, std::uint16_t valueB, std::uint16_t attribute1,
                                                   std::uint16_t attribute2, std::uint16_t attribute3)
{
    Locked lock (GetCore());
    CModifierParameter* parameter =
        CModifierParameter::Create (*this, name, number, indexes, attribute1, attribute2, attribute3);
    // The description is set before the parameter joins the list, so a lookup cannot find it half
    // set up.
    if (parameter != nullptr)
        parameter->SetDescription (valueA, text1, text2, text3, valueB);
    return Append (parameter, kModifierParameters);
}

CPNS::IParameter* CInput::CreateSelectorParameter (const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                                   CPNS::ISelectorItemList* items, std::uint16_t attribute1,
                                                   std::uint16_t attribute2, std::uint16_t attribute3)
{
    Locked lock (GetCore());
    return Append (CSelectorParameter::Create (*this, name, number, indexes, items, attribute1, attribute2, attribute3),
                   kSelectorParameters);
}

CPNS::IParameter* CInput::CreateTextParameter (const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                               std::uint16_t attribute1, std::uint16_t attribute2,
                                               std::uint16_t attribute3)
{
    Locked lock (GetCore());
    return Append (CTextParameter::Create (*this, name, number, indexes, attribute1, attribute2, attribute3),
                   kTextParameters);
}

CPNS::IParameter* CInput::CreateAutoTextParameter (const char* name, std::uint16_t attribute)
{
    Locked lock (GetCore());
    // The capability argument is 0, so an automatically numbered text parameter does not raise
    // kTextParameters as CreateTextParameter does.
    CParameter* parameter =
        Append (CTextParameter::Create (*this, name, m_NextAutoNumber, nullptr, attribute, kAutoTextAttribute2, 0), 0);
    // A number is used up only on success; after a failed creation the next call tries the same
    // number again.
    if (parameter != nullptr)
        ++m_NextAutoNumber;
    return parameter;
}

void CInput::RemoveAllParameters()
{
    Locked lock (GetCore());
    // The list is detached from the input before anything is released, so a lookup made during a
    // release finds no parameters instead of a half-dismantled chain.
    CParameter* parameter = m_Parameters;
    m_Parameters = nullptr;
    while (parameter != nullptr)
    {
        // The successor has to be read before Release, which may destroy the parameter. Clearing
        // its link also keeps a parameter that is still referenced elsewhere from pointing into
        // the old list.
        CParameter* next = parameter->GetNext();
        parameter->SetNext (nullptr);
        parameter->Release();
        parameter = next;
    }
    // Automatic numbering starts over, because no listed parameter holds one of the earlier
    // numbers any longer.
    m_NextAutoNumber = kFirstAutoNumber;
}

CParameter* CInput::FindParameter (std::uint32_t kind, std::uint16_t number, std::uint16_t index) const noexcept
{
    // Kind and number must both match, so a modifier and a selector may share a number. An index
    // of kAllIndexes matches whatever index count the parameter has.
    for (CParameter* p = m_Parameters; p != nullptr; p = p->GetNext())
        if (p->GetKind() == kind && p->GetNumber() == number &&
            (index == CParameter::kAllIndexes || p->GetIndexCount() >= index))
            return p;
    return nullptr;
}

void CInput::MarkParametersPending()
{
    // Bit 0 notes that some parameter has work waiting, without saying which;
    // FlushPendingParameters later visits the whole list.
    m_PendingFlags |= 1;
    m_Device.ParametersPending_();
}

void CInput::FlushPendingParameters()
{
    if (! HasPendingParameters())
        return;
    // Cleared before the loop, not after it: a parameter that marks itself pending again while
    // being flushed keeps its mark for the next round.
    m_PendingFlags = 0;
    for (CParameter* p = m_Parameters; p != nullptr; p = p->GetNext())
        p->FlushPending();
}

// ---- sending to the sources

bool CInput::HasSource()
{
    Locked lock (GetCore());
    return m_Sources.GetCount() != 0;
}

// Sends one message to the sources in the table and consumes it: the caller's reference is
// released whether or not the send works, so the message must not be used afterwards. A null
// message, as from a failed creation, gives kNotSent.
std::uint32_t CInput::SendToSources (CBaseAppMessage* message)
{
    if (message == nullptr)
        return kNotSent;
    // List changes arrive here with the API lock already held, so the mutex must let the same
    // thread lock it again.
    Locked lock (GetCore());
    std::uint32_t result = kNoSource;
    if (m_Sources.GetCount() != 0)
    {
        CPG::CCPContainerMessage container;
        result =
            m_Sources.FillContainer (container, kSourceHeader, GetEndpoint(), GetCore()->GetCHAIGroups(), false, false);
        // Too many sources means that nothing is sent at all: the health monitor is warned and
        // kTooMany is returned. SendSignal treats the same case differently.
        if (result == kTooMany)
            GetCore()->GetHealthMonitor().WarnTooManyDestinations (false, m_Device.GetIdentity(), m_ID);
        else
        {
            const std::uint32_t flow = GetCore()->GetFlowControl().CheckOutgoing (container, message);
            // Going over capacity still counts as accepted and the container is sent; other flow
            // control results end as kNotSent.
            const bool accepted = flow == CFlowControl::kAccepted || flow == CFlowControl::kAcceptedOverCapacity;
            result = accepted && GetCore()->GetPort().Send (container) ? kOk : kNotSent;
        }
    }
    message->Release();
    return result;
}

void CInput::IndexListChanged (CIndexList& list)
{
    if (m_Sources.GetCount() == 0)
        return;
    for (CParameter* parameter = m_Parameters; parameter != nullptr; parameter = parameter->GetNext())
        if (parameter->GetIndexList() == static_cast<CPNS::IIndexList*> (&list))
        {
            // The message names the list, not the parameter, so one is enough even when several
            // parameters share the list. The loop therefore stops at the first match.
            SendToSources (CAppInternalControlMessage::CreateUpdateIndexListContent (GetCore(), list.GetListID()));
            return;
        }
}

void CInput::SelectorItemListChanged (CSelectorItemList& list, std::uint16_t size)
{
    if (m_Sources.GetCount() == 0)
        return;
    for (CParameter* parameter = m_Parameters; parameter != nullptr; parameter = parameter->GetNext())
        if (parameter->GetSelectorItemList() == static_cast<CPNS::ISelectorItemList*> (&list))
        {
            // As with index lists, one message per list is enough; this one also carries the new
            // number of entries.
            SendToSources (
                CAppInternalControlMessage::CreateUpdateSelectorItemListContent (GetCore(), list.GetListID(), size));
            return;
        }
}

// Sends to one endpoint without asking flow control, unlike SendToSources and RelayToClockSource.
// It takes no lock itself, and it releases the message on success and failure alike.
std::uint32_t CInput::SendTo (CBaseAppMessage* message, const CPNS::Endpoint& destination, std::uint16_t header)
{
    if (message == nullptr)
        return kNotSent;
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (header);
    container.SetCHAIGroups (GetCore()->GetCHAIGroups());
    container.SetSource (GetEndpoint());
    std::uint16_t size = 0;
    // The order matters: the target is added first, then the payload, and the port gets the
    // container only when both have succeeded.
    const bool sent = container.AddSingleTarget (destination) == 0 && message->SerializeTo (container, size) &&
                      GetCore()->GetPort().Send (container);
    message->Release();
    return sent ? kOk : kNotSent;
}

std::uint32_t CInput::SendRefreshParameterDefinition()
{
    return SendToSources (CAppInternalControlMessage::CreateRefreshParameterDefinition (GetCore()));
}

std::uint32_t CInput::SendSignal (std::uint32_t flags, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                  std::uint16_t v4, const char* text, const CPNS::Endpoint& endpoint)
{
    // Tested on the full 32-bit flags before the lock is taken, so a missing routing bit is
    // reported even when there is no source. Only the low 16 bits of the flags go into the signal.
    if ((flags & kSignalToDeviceBit) == 0)
        return kNoRoutingBit;
    Locked lock (GetCore());
    if (m_Sources.GetCount() == 0)
        return kNoSource;
    CPG::CCPContainerMessage container;
    const std::uint32_t addressed =
        m_Sources.FillContainer (container, kSignalHeader, GetEndpoint(), GetCore()->GetCHAIGroups(), false, false);
    // Too many sources still signals those that fitted.
    if (addressed == kTooMany)
        GetCore()->GetHealthMonitor().WarnTooManyDestinations (false, m_Device.GetIdentity(), m_ID);
    if (container.AddSM_Signal ((std::uint16_t)flags, v1, v2, v3, v4, text != nullptr ? text : "", endpoint) ==
            nullptr ||
        ! GetCore()->GetPort().Send (container))
        return kNotSent;
    // The addressing result is returned instead of plain success, so the caller still sees
    // kTooMany after a signal that reached only part of the sources.
    return addressed;
}

std::uint32_t CInput::SendDataConsumed()
{
    return SendToSources (CAppInternalControlMessage::CreateDataConsumed (GetCore()));
}

std::uint32_t CInput::SetClockResolution (std::uint8_t resolution)
{
    Locked lock (GetCore());
    if ((m_Capabilities & kClockListener) == 0)
        return kNeedsCapability;
    // The value is stored even when no clock is known yet. OnClockDefinition then sends it to the
    // clock once one is adopted, and OnClockSync scales positions with it.
    m_ClockResolution = resolution;
    if (! m_ClockSource.IsNull())
        SendTo (CAppInternalControlMessage::CreateClockListenerInfo (GetCore(), m_ClockResolution), m_ClockSource,
                kAddressedHeader);
    return kOk;
}

// ---- receiving

void CInput::TellSourceChange (const CPNS::Endpoint& source, std::uint32_t cause)
{
    m_Handlers.ForEach (TimingRecord(),
                        [&] (CPNS::IInput_NotificationHandler* h) { h->OnInput_SourceChange (this, source, cause); });
    m_Device.SourceChanged_();
}

void CInput::NoteSource (const CPNS::Endpoint& source)
{
    if (source.IsNull())
        return;
    // Handlers hear of a source only when the table reports it as added; later messages from it
    // merely refresh its entry. Null endpoints are turned away above because ExpireSources uses
    // one as its end mark.
    if (m_Sources.AddOrRefresh (source))
        TellSourceChange (source, CPNS::IInput_NotificationHandler::sourceAdded);
}

void CInput::OnAppMessage (CBaseAppMessage& message)
{
    NoteSource (message.GetSource());
    if (m_Parameters != nullptr)
    {
        CParameter* parameter = nullptr;
        if (auto* modifier = dynamic_cast<CAppModifierMessage*> (&message))
            parameter = FindParameter (CParameter::kindModifier, modifier->GetNumber(), modifier->GetIndex());
        else if (auto* selector = dynamic_cast<CAppSelectorMessage*> (&message))
            parameter = FindParameter (CParameter::kindSelector, selector->GetNumber(), selector->GetIndex());
        else if (auto* text = dynamic_cast<CAppTextMessage*> (&message))
            parameter = FindParameter (CParameter::kindText, text->GetNumber(), text->GetIndex());
        if (parameter != nullptr)
        {
            // A matching parameter takes the message over, and the notification handlers below do
            // not see it. They get messages without a matching parameter and messages of other
            // types.
            parameter->Receive (message);
            return;
        }
    }
    m_Handlers.ForEach (TimingRecord(),
                        [&] (CPNS::IInput_NotificationHandler* h) { h->OnInput_Message (this, &message, false); });
}

void CInput::OnRecordingCopy (CBaseAppMessage& message)
{
    // Recording copies skip the parameters and go to the recording handlers alone, with the last
    // argument true to tell them from normal delivery.
    NoteSource (message.GetSource());
    m_RecordingHandlers.ForEach (TimingRecord(), [&] (CPNS::IInput_NotificationHandler* h)
                                 { h->OnInput_Message (this, &message, true); });
}

void CInput::OnInternalControl (CAppInternalControlMessage& message)
{
    const CPNS::Endpoint source = message.GetSource();
    switch (message.GetControlType())
    {
        case CAppInternalControlMessage::connect:
            if (source.IsNull())
                return;
            NoteSource (source);
            // The source has to be noted first so that the table holds an entry for this flag,
            // which comes from bit 0 of word 0. The reply then tells the source this input's
            // capabilities.
            m_Sources.SetFlag (source, (message.GetWord (0) & 1) != 0);
            SendTo (CAppInternalControlMessage::CreateConnectReply (GetCore(), m_Capabilities), source,
                    kConnectReplyHeader);
            break;
        case CAppInternalControlMessage::clockDefinition:
            OnClockDefinition (message);
            break;
        case CAppInternalControlMessage::disconnect:
            if (m_Sources.Remove (source))
            {
                // The clock source is forgotten before the handlers are told, so a handler that
                // calls SetClockResolution no longer causes a send to the departed endpoint.
                if (source == m_ClockSource)
                    m_ClockSource = CPNS::Endpoint();
                TellSourceChange (source, CPNS::IInput_NotificationHandler::sourceRemoved);
            }
            break;
        case CAppInternalControlMessage::clockCommand:
            RelayToClockSource (CAppInternalControlMessage::CreateClockCommand (GetCore(), message.GetD0(), true));
            break;
        case CAppInternalControlMessage::clockSetPosition:
            // A relayed position request is passed on to the clock source, while a direct one is
            // delivered to the local clock handlers. Both use only the low byte of word 2 as the
            // code, so 0x0104 is handled as 4.
            if (message.IsRelayed())
                RelayToClockSource (CAppInternalControlMessage::CreateClockSetPosition (
                    GetCore(), message.GetWord (2) & 0xFF, 1, message.GetD0(), true));
            else
                OnClockPosition (source, message.GetWord (2) & 0xFFu, message.GetD0());
            break;
        case CAppInternalControlMessage::clockSync:
            OnClockSync (message);
            break;
        case CAppInternalControlMessage::queryCurrentParameterValues:
            for (CParameter* p = m_Parameters; p != nullptr; p = p->GetNext())
                p->RefreshAll();
            break;
        default:
            break;
    }
}

void CInput::OnClockDefinition (CAppInternalControlMessage& message)
{
    const CPNS::Endpoint source = message.GetSource();
    // Clock handlers are told of every definition, even when this input lacks kClockListener or
    // the source is null. Those two conditions only prevent the source from being adopted as the
    // clock.
    m_ClockHandlers.ForEach (
        TimingRecord(), [&] (CPNS::IInput_ClockListenerControlNotificationHandler* h)
        { h->OnInput_ClockDefinition (this, source, message.GetWord (0), (std::uint8_t)message.GetWord (1)); });
    if ((m_Capabilities & kClockListener) == 0 || source.IsNull())
        return;
    // Only a real change of clock sends this command; a repeated definition from the current clock
    // goes straight on to the listener info below.
    if (! m_ClockSource.IsNull() && m_ClockSource != source)
    {
        // The old clock stops feeding us.
        CPG::CCPContainerMessage container;
        if (container.AddSM_Remote_Destination (GetCore()->GetCHAIGroups(), m_Device.GetIdentity(),
                                                m_ClockSource.deviceID, kRemoteDestinationCommand,
                                                m_ClockSource.inoutID, GetEndpoint(), CPNS::Endpoint()) != nullptr)
            GetCore()->GetPort().Send (container);
    }
    m_ClockSource = source;
    SendTo (CAppInternalControlMessage::CreateClockListenerInfo (GetCore(), m_ClockResolution), source,
            kAddressedHeader);
}

void CInput::OnClockPosition (const CPNS::Endpoint& source, std::uint32_t code, std::uint32_t position)
{
    using H = CPNS::IInput_ClockListenerControlNotificationHandler;
    // Codes 4 and 5 carry a position, and the handler's last argument is true for 4. Codes 1, 2,
    // 3, 6 and 7 are passed on as plain commands; 0 and anything above 7 are dropped.
    if (code == 4 || code == 5)
        m_ClockHandlers.ForEach (TimingRecord(),
                                 [&] (H* h) { h->OnInput_ClockSetPosition (this, source, position, code == 4); });
    else if (code != 0 && code <= 7)
        m_ClockHandlers.ForEach (TimingRecord(), [&] (H* h) { h->OnInput_ClockCommand (this, source, code); });
}

void CInput::OnClockSync (const CAppInternalControlMessage& message)
{
    const std::uint16_t divisor = message.GetWord (1);
    // A zero divisor from the network scales nothing.
    if (divisor == 0)
        return;
    const std::uint32_t range = 24u * m_ClockResolution;
    // Rescales word 2 from the sender's divisor to this input's range. With resolution 4 the range
    // is 96, so word 2 = 3 with divisor 8 gives 3 * 96 / 8 = 36, rounded down where needed.
    // Multiplying first keeps the precision, and the largest product, 65535 * 24 * 255 =
    // 401074200, fits in 32 bits.
    const std::uint32_t position = (std::uint32_t)message.GetWord (2) * range / divisor;
    m_ClockHandlers.ForEach (TimingRecord(),
                             [&] (CPNS::IInput_ClockListenerControlNotificationHandler* h) {
                                 h->OnInput_ClockSync (this, message.GetSource(), message.GetWord (0), range, position);
                             });
}

void CInput::RelayToClockSource (CBaseAppMessage* message)
{
    if (message == nullptr)
        return;
    // Without a clock source the message is just released. As in SendToSources, this method owns
    // the message and must reach the Release at the end.
    if (! m_ClockSource.IsNull())
    {
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (kRelayHeader);
        container.SetCHAIGroups (GetCore()->GetCHAIGroups());
        container.SetSource (GetEndpoint());
        if (container.AddSingleTarget (m_ClockSource) == 0)
        {
            const std::uint32_t flow = GetCore()->GetFlowControl().CheckOutgoing (container, message);
            if (flow == CFlowControl::kAccepted || flow == CFlowControl::kAcceptedOverCapacity)
                GetCore()->GetPort().Send (container);
        }
    }
    message->Release();
}

void CInput::ExpireSources()
{
    // Each round asks the table again instead of walking it, so handlers called from
    // TellSourceChange may change it in between. A null endpoint ends the loop.
    for (CPNS::Endpoint gone = m_Sources.RemoveFirstExpired(); ! gone.IsNull(); gone = m_Sources.RemoveFirstExpired())
    {
        if (gone == m_ClockSource)
            m_ClockSource = CPNS::Endpoint();
        TellSourceChange (gone, CPNS::IInput_NotificationHandler::sourceRemoved);
    }
    // Ageing comes last, so a source that this pass pushes over the limit is removed in the next
    // pass, and a message arriving in between can still refresh it.
    m_Sources.AgeAll();
}

} // namespace CPCHAI
