/*
 * Keeps one pipe's two lists, the peers it sends to and the sources it hears from, and carries
 * messages between the network and the registered handlers. Application messages gather in a
 * container held by m_Send and addressed to the current peers, so a change to the peer list also
 * invalidates that container. Controls and signals travel in containers of their own. An incoming
 * message first updates sources and peers, is then relayed if the pipe is a synapse, and reaches
 * the handlers last. Public calls that touch this state take the core's mutex, while the device's
 * side, such as OnTick or Close, expects it held.
 */
#include "chordplex/core/Pipe.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IPipe_NotificationHandler.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/MACMutexLock.h"

namespace CPCHAI
{
namespace
{
constexpr std::uint16_t kControlHeader = 0x37C4;
constexpr std::uint16_t kSourceHeader = 0x3700;
constexpr std::uint16_t kSignalHeader = 0x2300;
constexpr std::uint16_t kSignalToDeviceBit = 0x1000;
constexpr std::uint16_t kTimedHeaderBit = 0x20;

// Compares device and number only; an item marked disabled still matches its peer.
bool SamePeer (const CPNS::Endpoint& a, const CPNS::Endpoint& b)
{
    return a.deviceID == b.deviceID && a.inoutID == b.inoutID;
}
} // namespace

// The number stays kNoID until CPipeCollection::AddPipe sets it. m_Send gets the pipe as its owner
// and asks it for addresses and flow state through the two private overrides.
CPipe::CPipe (CBaseLocalDevice& owner, CDestinationDeviceTable& destinations, CEndpointRefArray& sources, bool synapse)
    : CCHAIObject (kObjectType, owner.GetCore(), 0, this), m_Owner (owner), m_Synapse (synapse),
      m_Destinations (destinations, &owner.GetCore()->GetFlowControl(), kMaxPeers), m_Sources (sources),
      m_Send (*owner.GetCore(), *this)
{
}

CPipe::~CPipe()
{
    m_Handlers.Clear();
}

template <typename Call> void CPipe::Tell (Call&& call)
{
    m_Handlers.ForEach (&Core().GetCerbere().GetCallbackRecord(), call);
}

void CPipe::NotifyPeerChange (const CPNS::Endpoint& peer, bool connected)
{
    Tell ([&] (CPNS::IPipe_NotificationHandler* h) { h->OnPipe_PeerChange (this, peer, connected); });
}

CPNS::Endpoint CPipe::GetEndpoint() const
{
    // Built anew on each call, so a changed device identity or pipe number shows in the next
    // container's source.
    return CPNS::Endpoint (m_Owner.GetIdentity(), m_ID);
}

CPNS::IBaseLocalDevice* CPipe::GetLocalDevice()
{
    return &m_Owner;
}

void CPipe::RegisterNotificationHandler (CPNS::IPipe_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Handlers.Register (handler);
}

void CPipe::UnregisterNotificationHandler (CPNS::IPipe_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Handlers.Unregister (handler);
}

std::uint16_t CPipe::GetPipeID()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_ID;
}

bool CPipe::IsSynapse()
{
    return m_Synapse;
}

bool CPipe::HasReachablePeer()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Destinations.HasActive (false);
}

bool CPipe::IsReadyToSend()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Covers peer flow only: a large message can still be refused with kNotNow while a bulk wait
    // runs.
    return m_Destinations.IsFlowFree (false);
}

std::uint16_t CPipe::GetPeerCount()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Destinations.GetCount();
}

CPNS::Endpoint CPipe::GetPeer (std::uint16_t index)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // The entry may be a null endpoint, which the loops over the peers in this code skip.
    return m_Destinations.Get (index);
}

// ---- peers

bool CPipe::AddAsPeer (const CPNS::Endpoint& peer, std::uint32_t& result)
{
    // False has two meanings, told apart by result: kOK says the endpoint was a peer already,
    // another value says the add failed.
    result = kOK;
    if (m_Destinations.Contains (peer))
        return false;
    if (! m_Destinations.Add (peer, result))
    {
        // A failure without a reason must not leave kOK here, or AddPeer would take it for an
        // existing peer and send a connect.
        if (result == kOK)
            result = kOutOfMemory;
        return false;
    }
    // The container in m_Send is addressed to the list as it was; the next send has to address it
    // again.
    m_Send.Invalidate();
    return true;
}

bool CPipe::RemoveAsPeer (const CPNS::Endpoint& peer)
{
    if (! m_Destinations.Remove (peer))
        return false;
    m_Send.Invalidate();
    return true;
}

std::uint32_t CPipe::AddPeer (const CPNS::Endpoint& peer)
{
    // Numbers up to 0x8000 belong to outputs and inputs: 0x8000 is refused, 0x8001 passes.
    if (peer.IsNull() || peer.inoutID <= kNumberBit)
        return kNotPipeNumber;
    CPG::CMACMutexLock lock (Core().GetMutex());
    std::uint32_t result = kOK;
    if (AddAsPeer (peer, result))
        NotifyPeerChange (peer, true);
    else if (result != kOK)
        return result;
    // Asked again, the peer hears the connect again.
    SendConnect (peer);
    return kOK;
}

std::uint32_t CPipe::RemovePeer (const CPNS::Endpoint& peer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // The entry goes first, which the disconnect can bear because it is addressed by endpoint and
    // not through the list. m_Sources is left alone, so refreshes and data-consumed reports still
    // go to this peer while it is a source.
    if (! RemoveAsPeer (peer))
        return kNotPeer;
    SendDisconnect (peer);
    NotifyPeerChange (peer, false);
    return kOK;
}

void CPipe::RemoveAllPeers()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Takes entry 0 until none is left, removing it before its handlers are told, so a callback no
    // longer finds that peer in the list. With three entries, one of them null, two disconnects
    // and two notifications result.
    while (m_Destinations.GetCount() > 0)
    {
        const CPNS::Endpoint peer = m_Destinations.Get (0);
        m_Destinations.RemoveAt (0);
        if (peer.IsNull())
            continue;
        SendDisconnect (peer);
        NotifyPeerChange (peer, false);
    }
    m_Send.Invalidate();
}

void CPipe::Close()
{
    // Handlers go before the disconnects are sent, so none of them hears about the closing. The
    // list is still needed for the addresses and is cleared only after the loop.
    m_Handlers.Clear();
    for (std::uint16_t i = 0; i < m_Destinations.GetCount(); ++i)
        if (const CPNS::Endpoint peer = m_Destinations.Get (i); ! peer.IsNull())
            SendDisconnect (peer);
    m_Destinations.Clear();
    m_Send.Invalidate();
}

std::uint32_t CPipe::KeepOnlyPeer (const CPNS::Endpoint& peer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Checked before anything is removed: if the peer is missing or not reachable, the whole list
    // stays as it was.
    if (! m_Destinations.ContainsReachable (peer))
        return kNotPeer;
    bool kept = false;
    // The index moves on only past the kept entry, since a removal brings the next one to the same
    // index. Keeping B in A, B, B, C removes A at 0, steps over the first B, then removes the
    // second B and C at 1. Only A and C get a disconnect and a notification.
    for (std::uint16_t i = 0; i < m_Destinations.GetCount();)
    {
        const CPNS::Endpoint other = m_Destinations.Get (i);
        // One item of the peer stays; a second one for it goes silently.
        if (SamePeer (other, peer))
        {
            if (! kept)
            {
                kept = true;
                ++i;
                continue;
            }
            m_Destinations.RemoveAt (i);
            continue;
        }
        m_Destinations.RemoveAt (i);
        if (other.IsNull())
            continue;
        SendDisconnect (other);
        NotifyPeerChange (other, false);
    }
    m_Send.Invalidate();
    return kOK;
}

// ---- control messages

bool CPipe::SendControl (CAppInternalControlMessage* message, const CPNS::Endpoint* target)
{
    if (message == nullptr)
        return false;
    // A separate container leaves the messages gathered in m_Send and their addressing untouched.
    CPG::CCPContainerMessage container;
    bool addressed = false;
    if (target != nullptr)
    {
        // A single target needs header, groups and source set by hand; for the sources
        // FillContainer is given the same data with its own header word.
        container.SetHeaderWord (kControlHeader);
        container.SetCHAIGroups (Core().GetCHAIGroups());
        container.SetSource (GetEndpoint());
        addressed = container.AddSingleTarget (*target) == 0;
    }
    else if (m_Sources.FillContainer (container, kSourceHeader, GetEndpoint(), Core().GetCHAIGroups(), false, false) ==
             0)
        addressed = container.GetDestinations().GetCount() > 0;
    else
        Core().GetHealthMonitor().WarnTooManyDestinations (false, m_Owner.GetIdentity(), m_ID);
    bool sent = false;
    // The port is reached only if the container has an address and flow control accepts the
    // message.
    if (addressed)
        sent = CSendPath::IsAccepted (Core().GetFlowControl().CheckOutgoing (container, message)) &&
               Core().GetPort().Send (container);
    // Reached on every path past the null check, sent or not. Callers hand over their reference
    // and must not use the message afterwards.
    message->Release();
    return sent;
}

void CPipe::SendConnect (const CPNS::Endpoint& peer)
{
    // The probe follows only a connect that the port took.
    if (SendControl (CAppInternalControlMessage::CreateConnect (&Core(), 1), &peer))
        m_Owner.SendReachabilityProbe (peer.deviceID);
}

void CPipe::SendDisconnect (const CPNS::Endpoint& peer)
{
    SendControl (CAppInternalControlMessage::CreateDisconnect (&Core()), &peer);
}

std::uint32_t CPipe::SendToSources (CAppInternalControlMessage* message)
{
    // With no source SendControl is not called, so the message has to be released here to keep the
    // rule that it is always consumed.
    if (m_Sources.GetCount() == 0)
    {
        if (message != nullptr)
            message->Release();
        return kNoPeer;
    }
    return SendControl (message, nullptr) ? kOK : kNotSent;
}

// Like the other refreshes, this goes to the sources and not to the peer list: kNoPeer means
// nobody has been heard from, even if peers exist. A null text is sent as an empty one.
std::uint32_t CPipe::RefreshCurrentModifierParameterValue (const CPNS::ParameterID& parameter, const CPNS::Value& value,
                                                           const char* text, std::uint16_t attributes)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return SendToSources (CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
        &Core(), parameter, value, CPNS::UTF8String (text != nullptr ? text : ""), attributes));
}

std::uint32_t CPipe::RefreshCurrentSelectorParameterValue (const CPNS::ParameterID& parameter, std::uint16_t value,
                                                           const char* text, std::uint16_t attributes,
                                                           std::uint16_t scaledPosition)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return SendToSources (CAppInternalControlMessage::CreateRefreshCurrentSelectorParameterValue (
        &Core(), parameter, value, CPNS::UTF8String (text != nullptr ? text : ""), attributes, scaledPosition));
}

std::uint32_t CPipe::RefreshCurrentTextParameterValue (const CPNS::ParameterID& parameter, const char* text,
                                                       std::uint16_t attributes)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return SendToSources (CAppInternalControlMessage::CreateRefreshCurrentTextParameterValue (
        &Core(), parameter, CPNS::UTF8String (text != nullptr ? text : ""), attributes));
}

// At the other end this report arrives in OnMessage and ends the bulk wait there, letting that
// pipe send its next large message.
std::uint32_t CPipe::DataConsumed()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return SendToSources (CAppInternalControlMessage::CreateDataConsumed (&Core()));
}

std::uint32_t CPipe::SendSignal (std::uint32_t flags, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                 std::uint16_t v4, const char* text, const CPNS::Endpoint& endpoint)
{
    // Flags of 0x1003 pass, 0x0003 is refused before the lock is taken.
    if ((flags & kSignalToDeviceBit) == 0)
        return kNoRoutingBit;
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Waiting peers do not count for a signal, whereas SendMessage falls back to them.
    if (! m_Destinations.HasActive (false))
        return kNoPeer;
    CPG::CCPContainerMessage container;
    const std::uint32_t addressed =
        m_Destinations.FillContainer (container, kSignalHeader, GetEndpoint(), Core().GetCHAIGroups(), false);
    // Too many destinations is reported to the health monitor and also returned to the caller.
    if (addressed == kTooMany)
        Core().GetHealthMonitor().WarnTooManyDestinations (false, m_Owner.GetIdentity(), m_ID);
    if (addressed != kOK)
        return addressed;
    // Flags are cut to 16 bits, so 0x11003 goes out as 0x1003; the routing bit lies in the part
    // that is kept. Signals go straight to the port without the CheckOutgoing step that controls
    // pass.
    if (container.AddSM_Signal ((std::uint16_t)flags, v1, v2, v3, v4, text != nullptr ? text : "", endpoint) ==
            nullptr ||
        ! Core().GetPort().Send (container))
        return kNotSent;
    return kOK;
}

// ---- time stamp

void CPipe::ClearTimeStamp()
{
    // The time stamp is state of m_Send, shared by everyone sending on this pipe, so each of these
    // calls takes the lock.
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Send.ResetTimeStamp();
}

void CPipe::SetTimeStampFlag()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Send.SetTimeStampFlag();
}

void CPipe::SetTimeStampSongPosition (std::uint32_t position)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Send.SetTimeStampSongPosition (position);
}

void CPipe::SetTimeStampSystemTime (std::uint64_t time)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Send.SetTimeStampSystemTime (time);
}

void CPipe::SetTimeStampSystemTimeNow()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Send.SetTimeStampNow();
}

// ---- send path

std::uint32_t CPipe::AddressContainer (bool includeWaiting, const CPNS::Endpoint& excluded)
{
    // The send path does not hold the peer list; the pipe supplies it here together with the
    // endpoint to leave out.
    return m_Send.AddDestinations (m_Destinations, includeWaiting, false, excluded);
}

bool CPipe::DestinationsFlowFree (bool includeWaiting)
{
    return m_Destinations.IsFlowFree (includeWaiting);
}

std::uint32_t CPipe::PrepareContainer (const CPNS::Endpoint& excluded, bool includeWaiting)
{
    // Two results come back: Prepare's own and the one it leaves in flushed. A failed preparation
    // invalidates the container. After a good one the caller still gets flushed, so it has to
    // check for kOK before appending.
    std::uint32_t flushed = kOK;
    const std::uint32_t result = m_Send.Prepare (GetEndpoint(), includeWaiting, excluded, &flushed);
    if (result != kOK)
    {
        m_Send.Invalidate();
        return result;
    }
    return flushed;
}

std::uint32_t CPipe::FlushLocked()
{
    const std::uint32_t result = m_Send.Flush (true);
    // Without a peer the addressing is worthless and is dropped. kNotNow is no failure for the
    // caller, as the content waits for a later flush: 30 becomes 0, while 21 is passed on.
    if (result == kNoPeer)
        m_Send.Invalidate();
    return result == kNotNow ? kOK : result;
}

std::uint32_t CPipe::Flush()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return FlushLocked();
}

std::uint32_t CPipe::Send (const CPNS::IBaseMessage* message)
{
    // The cast only serves the signature; SendMessage reads the message through a const pointer.
    return SendMessage (const_cast<CPNS::IBaseMessage*> (message), true);
}

std::uint32_t CPipe::SendMessage (CPNS::IBaseMessage* message, bool flush)
{
    // The cast gives null for a null message and for one of a foreign type, so both end as
    // kNoData.
    const auto* appMessage = dynamic_cast<const CBaseAppMessage*> (message);
    if (appMessage == nullptr)
        return kNoData;
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Active peers come first. If there are none but some are waiting, the message is addressed to
    // those and success is reported as kWaitingOnly. With neither, the call ends in kNoPeer.
    bool includeWaiting = false;
    if (! m_Destinations.HasActive (false))
    {
        if (! m_Destinations.HasActive (true))
        {
            m_Send.Invalidate();
            return kNoPeer;
        }
        includeWaiting = true;
    }
    // Tested before the container is touched, so the caller can offer the same message again after
    // kNotNow.
    if (! m_Destinations.IsFlowFree (includeWaiting))
        return kNotNow;
    if (m_Send.NeedsPrepare())
        if (const std::uint32_t prepared = PrepareContainer ({}, includeWaiting); prepared != kOK)
            return prepared;
    // Only large messages are held back by a running bulk wait; small ones still pass between
    // them.
    const bool large = CSendPath::IsBulk (*appMessage);
    if (large && m_Send.GetBulkWait() != 0)
        return kNotNow;

    // Append gives two answers: its return value covers the appending, checked carries flow
    // control's verdict. A message can be appended with kOK and still be refused, which ends as
    // kNotSent.
    std::uint32_t checked = 0;
    if (const std::uint32_t appended = m_Send.Append (*appMessage, includeWaiting, checked); appended != kOK)
        return appended;
    if (! CSendPath::IsAccepted (checked))
        return kNotSent;
    // Counted on acceptance, before the flush, so a message whose flush then fails is counted as
    // well.
    Core().GetCerbere().CountAppMessageSent();

    // Without one of these three reasons the message stays in the container for a later flush.
    // kNotNow from the flush is no error either, since the content is kept.
    if (flush || m_Send.IsDiagnostics() || large)
    {
        const std::uint32_t flushed = m_Send.Flush (true);
        if (flushed != kOK && flushed != kNotNow)
            return flushed;
        // The peer's data-consumed report, or two ticks, lets the next one go; a block a
        // blocked peer holds back for the next flush waits the same way.
        if (large)
            m_Send.StartBulkWait (kLargeTransferTicks);
    }
    return includeWaiting ? kWaitingOnly : kOK;
}

void CPipe::Relay (const CBaseAppMessage& message)
{
    if (! m_Destinations.HasActive (false))
        return;
    // Prepares every time, without asking NeedsPrepare, because the excluded endpoint changes with
    // the message: from A, with peers A, B and C, it goes to B and C only.
    if (PrepareContainer (message.GetSource(), false) != kOK)
        return;
    CPG::CCPContainerMessage& container = m_Send.GetContainer();
    // The original stamp travels on, but only the parts its flags mark as present. The header bit
    // is added to what is there: 0x3704 would become 0x3724.
    if (const std::uint16_t flags = message.GetTimeStampFlags(); flags != 0)
    {
        container.SetHeaderWord ((std::uint16_t) (container.GetHeaderWord() | kTimedHeaderBit));
        if ((flags & CBaseAppMessage::containerTimeFlag) != 0)
            container.SetTimeStampFlag (true);
        if ((flags & CBaseAppMessage::songPositionPresent) != 0)
            container.SetTimeStampSongPosition (message.GetTimeStampSongPosition());
        if ((flags & CBaseAppMessage::systemTimePresent) != 0)
            container.SetTimeStampSystemTime (message.GetTimeStampSystemTime());
    }
    std::uint32_t checked = 0;
    if (m_Send.Append (message, false, checked) == kOK && CSendPath::IsAccepted (checked))
        FlushLocked();
    // The relay's container left out the sender: the next send addresses every peer again.
    m_Send.Invalidate();
}

// ---- receiving

void CPipe::OnAppMessage (CBaseAppMessage& message)
{
    const CPNS::Endpoint source = message.GetSource();
    // The peer change is told ahead of the message, so a handler knows the sender when
    // OnPipe_Message comes. If the peer cannot be added, the message is delivered all the same. No
    // connect is sent back here.
    if (m_Sources.AddOrRefresh (source))
    {
        std::uint32_t result = kOK;
        if (AddAsPeer (source, result))
            NotifyPeerChange (source, true);
    }
    if (m_Synapse)
    {
        // The relay runs under the lock of its own, as an application's send would.
        CPG::CMACMutexLock lock (Core().GetMutex());
        Relay (message);
    }
    // Runs whatever became of the relay, whose result is not reported.
    Tell ([&] (CPNS::IPipe_NotificationHandler* h) { h->OnPipe_Message (this, &message); });
}

void CPipe::OnMessage (const CAppInternalControlMessage& message)
{
    using Type = CAppInternalControlMessage;
    const CPNS::Endpoint sender = message.GetSource();
    const CPNS::ParameterID& parameter = message.GetParameterID();
    const char* text = message.GetText();
    switch (message.GetControlType())
    {
        case Type::connect:
        {
            m_Sources.AddOrRefresh (sender);
            std::uint32_t result = kOK;
            if (AddAsPeer (sender, result))
            {
                // Only a new peer is answered, which keeps two pipes from exchanging connects
                // forever. A adds B and sends a connect; B adds A and answers; A already has B and
                // stays quiet.
                SendConnect (sender);
                NotifyPeerChange (sender, true);
            }
            break;
        }
        case Type::disconnect:
            // A sender found in both lists must be told as gone only once, so the peer list is
            // consulted for a notification only when it was no source.
            if (m_Sources.Remove (sender))
            {
                NotifyPeerChange (sender, false);
                RemoveAsPeer (sender);
            }
            // A peer added here that never sent anything is no source, and was told as connected all the same.
            else if (RemoveAsPeer (sender))
                NotifyPeerChange (sender, false);
            break;
        case Type::dataConsumed:
            // Handlers hear of the report only if EndBulkWait returns true; otherwise it is
            // dropped.
            if (m_Send.EndBulkWait())
                Tell ([&] (CPNS::IPipe_NotificationHandler* h) { h->OnPipe_DataConsumed (this); });
            break;
        case Type::queryCurrentParameterValues:
            Tell ([&] (CPNS::IPipe_NotificationHandler* h) { h->OnPipe_QueryCurrentParameterValues (this, sender); });
            break;
        case Type::refreshCurrentModifierParameterValue:
            Tell (
                [&] (CPNS::IPipe_NotificationHandler* h)
                {
                    h->OnPipe_RefreshCurrentModifierParameterValue (this, sender, parameter, message.GetValue(), text,
                                                                    message.GetWord (0));
                });
            break;
        case Type::refreshCurrentSelectorParameterValue:
            // The value comes first and the attributes second.
            Tell (
                [&] (CPNS::IPipe_NotificationHandler* h)
                {
                    // Word 2 is not passed on.
                    h->OnPipe_RefreshCurrentSelectorParameterValue (this, sender, parameter, message.GetWord (0), text,
                                                                    message.GetWord (1), message.GetWord (3));
                });
            break;
        case Type::refreshCurrentTextParameterValue:
            Tell ([&] (CPNS::IPipe_NotificationHandler* h)
                  { h->OnPipe_RefreshCurrentTextParameterValue (this, sender, parameter, text, message.GetWord (0)); });
            break;
        default:
            break;
    }
}

bool CPipe::HasSource (const CPNS::DeviceID& id) const
{
    return m_Sources.ContainsDevice (id);
}

// ---- device events

void CPipe::OnPeerDeviceLost (const CPNS::DeviceID& id)
{
    // What has gathered is flushed before the handlers hear of the loss. The peers keep their
    // entries, so a returning device is found again by OnPeerDeviceReachable; OnTick removes an
    // entry once it has expired.
    FlushLocked();
    for (std::uint16_t i = 0; i < m_Destinations.GetCount(); ++i)
        if (const CPNS::Endpoint peer = m_Destinations.Get (i);
            ! peer.IsNull() && CDestinationDeviceTable::Matches (CPNS::Endpoint (id, 0), peer.deviceID))
            NotifyPeerChange (peer, false);
}

void CPipe::OnPeerDeviceReachable (const CPNS::DeviceID& id)
{
    // The order matters: gathered messages leave under the old addressing, then the container is
    // invalidated so that the next send takes in the returned peers.
    FlushLocked();
    m_Send.Invalidate();
    for (std::uint16_t i = 0; i < m_Destinations.GetCount(); ++i)
        if (const CPNS::Endpoint peer = m_Destinations.Get (i); ! peer.IsNull() && id.IsSameRoot (peer.deviceID))
            NotifyPeerChange (peer, true);
}

void CPipe::OnPeerDuplicateNumberChanged (const CPNS::DeviceID& id, std::uint32_t duplicateNumber)
{
    FlushLocked();
    m_Send.Invalidate();
    for (std::uint16_t i = 0; i < m_Destinations.GetCount(); ++i)
    {
        const CPNS::Endpoint peer = m_Destinations.Get (i);
        if (peer.IsNull() || ! id.IsSameRoot (peer.deviceID))
            continue;
        // Only the duplicate number changes and the disabled mark is lifted; the pipe number
        // stays. With a new number of 2, a peer 0xFFFE on duplicate 0 becomes 0xFFFE on duplicate
        // 2.
        CPNS::Endpoint moved = peer;
        moved.deviceID.dupNumber = duplicateNumber;
        moved.disabled = false;
        // Handlers are told only if the replacement took place, and get the entry as the list now
        // holds it. The old endpoint is not reported as gone.
        if (m_Destinations.Replace (peer, moved))
            NotifyPeerChange (m_Destinations.Get (i), true);
    }
}

void CPipe::OnTick (bool secondPhase)
{
    // Counts on every tick, in both phases, so a missing data-consumed report cannot hold large
    // messages back for good.
    m_Send.TickBulkWait();
    // Expired sources are taken one by one until a null endpoint says none is left. One that was
    // no peer any more goes without a disconnect or a notification.
    if (secondPhase)
        for (CPNS::Endpoint gone = m_Sources.RemoveFirstExpired(); ! gone.IsNull();
             gone = m_Sources.RemoveFirstExpired())
            if (RemoveAsPeer (gone))
            {
                SendDisconnect (gone);
                NotifyPeerChange (gone, false);
            }
    // A removal brings the next entry to the same index, so only a kept one advances it. Unlike an
    // expired source, an expired peer is sent no disconnect.
    for (std::uint16_t i = 0; i < m_Destinations.GetCount();)
    {
        if (! m_Destinations.IsExpired (i))
        {
            ++i;
            continue;
        }
        const CPNS::Endpoint peer = m_Destinations.Get (i);
        m_Destinations.RemoveAt (i);
        m_Send.Invalidate();
        if (! peer.IsNull())
            NotifyPeerChange (peer, false);
    }
    // Ageing comes after the expiry check, so a source that reaches its limit in this tick goes in
    // a later second phase at the earliest.
    m_Sources.AgeAll();
}

} // namespace CPCHAI
