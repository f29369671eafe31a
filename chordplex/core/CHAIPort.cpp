/*
 * Carries containers between the core and the message link, both ways. Send turns an outgoing
 * container into a blob and either writes it to the link or, when all its addressees are local,
 * puts it back on the link's receiving side. ReceivePending takes blobs from there, attaches each
 * to one reused container and calls Dispatch under the API lock. Dispatch filters by groups, then
 * sorts each message by class into calls on the device manager, task manager, flow control, remote
 * devices or core. AttachLink has to come first, since without a link nothing is sent or received.
 */
#include "chordplex/core/CHAIPort.h"

#include "chordplex/core/AppCHAIInformationMessage.h"
#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMessageFactory.h"
#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_SM_Declaration.h"
#include "chordplex/runtime/MessageLinkCHAI.h"

namespace CPCHAI
{

namespace
{
namespace Class
{
constexpr std::uint8_t networkControl = 0x10;
constexpr std::uint8_t service = 0x23;
constexpr std::uint8_t application = 0x37;
constexpr std::uint8_t localManager = 0x42;
constexpr std::uint8_t healthMonitor = 0x63;
} // namespace Class

// Service kinds routed to their destinations, and those told to every device.
bool IsRoutedServiceKind (std::uint8_t kind) noexcept
{
    // The kinds listed reach only the devices in the container's destination list. DispatchService
    // tests this before its own switch, so a kind added here no longer gets to a case there.
    switch (kind)
    {
        case 0x40:
        case 0x51:
        case 0x52:
        case 0x61:
        case 0x80:
        case 0x90:
        case 0x91:
        case 0x92:
        case 0x93:
            return true;
        default:
            return false;
    }
}

// The notices about devices coming, changing and going. DispatchService handles them itself
// instead of routing them to the addressed devices.
enum : std::uint8_t
{
    kDeclared = 0xF0,
    kDeclarationModified = 0xF1,
    kDiscarded = 0xF2,
    kIdentityChanged = 0xF3,
    kSubDeviceDeclared = 0xF4
};

// The flag byte stays set while nobody registered the message for keeping; such a message leaves the
// registry, so a reference the application took is the application's alone.
void ReleaseReceived (CBaseAppMessage* message)
{
    if (message->GetFlags() != 0)
        message->Unregister();
    // Gives back the reference that came from CreateReceived, so the caller must not touch the
    // message afterwards.
    message->Release();
}

// Gives the blob back on every way out of the scope, which lets Send return from several places.
// Copying is deleted because two holders would release the same reference twice.
class BlobRelease
{
public:
    explicit BlobRelease (CPG::CCPContainerMessageBlob* blob) noexcept : m_Blob (blob) {}
    ~BlobRelease()
    {
        if (m_Blob != nullptr)
            m_Blob->Release();
    }
    BlobRelease (const BlobRelease&) = delete;
    BlobRelease& operator= (const BlobRelease&) = delete;

private:
    CPG::CCPContainerMessageBlob* m_Blob;
};
} // namespace

CCHAIPort::CCHAIPort (CCHAICore& core) : m_Core (core) {}

// The link is kept as a plain pointer and is not deleted here, so it has to outlive its use by the
// port. The core, not the port, is registered to hear its notices.
void CCHAIPort::AttachLink (CPG::IMessageLinkCHAI* link)
{
    m_Link = link;
    if (link != nullptr)
        link->RegisterNotificationHandler (&m_Core);
}

bool CCHAIPort::ConnectLink()
{
    return m_Link != nullptr && m_Link->Connect() == CPG::kLinkResult_Done;
}

void CCHAIPort::DisconnectLink()
{
    if (m_Link != nullptr)
        m_Link->Disconnect();
}

bool CCHAIPort::IsLinkConnected() const
{
    return m_Link != nullptr && m_Link->IsConnected();
}

void CCHAIPort::Tick()
{
    if (m_Link != nullptr)
        m_Link->DoIdle();
}

bool CCHAIPort::IsForLocalDevicesOnly (const CPG::CCPContainerMessage& container) const
{
    // Both lists are checked, so a single remote recording destination is enough to send the
    // container to the network. Two empty lists would give true, which is why Send deals with them
    // before it asks.
    for (const CPG::CDestinationList* list : {&container.GetDestinations(), &container.GetRecordingDestinations()})
        for (std::uint16_t i = 0; i < list->GetCount(); ++i)
            if (! m_Core.GetDeviceManager().IsLocal ((*list)[i].deviceID))
                return false;
    return true;
}

bool CCHAIPort::Send (const CPG::CCPContainerMessage& container)
{
    const std::uint16_t word = container.GetHeaderWord();
    // The shortcuts below are for containers that carry destination lists, are not source-only and
    // lack the 0x0002 bit. Any other container goes to the link, even when its lists are empty,
    // because there an empty list does not mean that nobody is addressed.
    const bool addressed = (word & kNeverLoopedBack) == 0 && (word & CPG::CCPContainerMessage::toDestinations) != 0 &&
                           (word & CPG::CCPContainerMessage::sourceOnly) == 0;
    if (addressed)
    {
        // Recording destinations count: a recording alone still has somewhere to go.
        if (container.GetDestinations().GetCount() == 0 && container.GetRecordingDestinations().GetCount() == 0)
            return true;
        if (IsForLocalDevicesOnly (container))
        {
            // Counted before serialising, so the figure includes containers that then fail. One
            // with empty destination lists has already returned and is not counted.
            m_Sent.fetch_add (1, std::memory_order_relaxed);
            CPG::CCPContainerMessageBlob* blob = container.SerializeToBlob();
            // Out of memory: the container is lost, and the caller must hear it was not sent.
            if (blob == nullptr)
                return false;
            BlobRelease release (blob);
            // The blob comes back through ReceivePending like one from the network, so local
            // devices get it by the same dispatch path and not inside the sender's call.
            return m_Link != nullptr && m_Link->PushReceived (blob) == CPG::kLinkResult_Done;
        }
    }

    m_Sent.fetch_add (1, std::memory_order_relaxed);
    CPG::CCPContainerMessageBlob* blob = container.SerializeToBlob();
    if (blob == nullptr)
        return false;
    BlobRelease release (blob);
    if (m_Link == nullptr)
        return false;
    const std::uint32_t result = m_Link->Send (blob);
    // Only a failed write ends the connection. Any other result but done leaves the link connected
    // and just makes Send return false.
    if (result == CPG::kLinkResult_WriteFailed)
        m_Link->Disconnect();
    return result == CPG::kLinkResult_Done;
}

std::uint16_t CCHAIPort::ReceivePending()
{
    std::uint16_t taken = 0;
    CCerbere& cerbere = m_Core.GetCerbere();
    // The limit bounds the work of one pass; what is left waits in the link for the next call. A
    // return value of 16 therefore means that there may be more.
    while (taken < kMaxContainersPerPass && m_Link != nullptr)
    {
        CPG::CCPContainerMessageBlob* blob = nullptr;
        if (m_Link->Receive (blob) != CPG::kLinkResult_Done || blob == nullptr)
            break;
        // Counted before the blob is parsed, so a dropped one also uses up one of the 16 places.
        ++taken;

        // Started before the lock is taken, so the measured time includes waiting for the API lock
        // as well as the dispatch itself.
        cerbere.GetReceiveRecord().Start();
        // The container takes the blob's reference, also when it refuses it.
        if (m_Receive.AttachBlob (blob))
        {
            // The lock is taken anew for each container, which lets callers waiting for the API in
            // between two of them.
            m_Core.CHAILock();
            Dispatch (m_Receive);
            m_Core.CHAIUnlock();
        }
        else
        {
            m_DroppedBlobs.fetch_add (1, std::memory_order_relaxed);
        }
        cerbere.GetReceiveRecord().Stop();
        // The same container serves the next blob, so pointers to its messages or lists must not
        // be kept past this point.
        m_Receive.Clear();
    }
    return taken;
}

void CCHAIPort::Dispatch (CPG::CCPContainerMessage& container)
{
    // Counted ahead of the filter, so containers refused for their groups or their content are
    // included.
    m_Dispatched.fetch_add (1, std::memory_order_relaxed);
    // Groups let a container through when either word is 0, either has the top bit set, or they
    // share a bit: 0x6 and 0x2 share 0x2 and pass, 0x4 and 0x2 do not. Testing this first saves
    // parsing messages that are not for this CHAI.
    if (! GroupsMatch (container.GetCHAIGroups(), m_Core.GetCHAIGroups()))
        return;
    if (! container.DeserializeMessages())
        return;

    for (const CPG::CCPMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (message))
    {
        // Messages are handled in the order they have in the container. One of an unknown class is
        // passed over, and the rest are still handled.
        switch (message->GetClass())
        {
            case Class::networkControl:
            case Class::service:
                DispatchService (container, *message);
                break;
            case Class::localManager:
                DispatchLocalManager (*message);
                break;
            case Class::healthMonitor:
                // The class byte alone does not prove the type, so the cast is checked and a
                // message of another type is ignored. The same pattern guards the other branches.
                if (const auto* warning = dynamic_cast<const CPG::CCPMessage_HM_Warning*> (message))
                    m_Core.OnHealthWarning (container.GetSource(), warning->GetWarningCode(), warning->GetLevel(),
                                            warning->GetTitle(), warning->GetText());
                break;
            case Class::application:
                if (const auto* app = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (message))
                    DispatchApplication (container, *app);
                break;
            default:
                break;
        }
    }
}

void CCHAIPort::DispatchApplication (const CPG::CCPContainerMessage& container,
                                     const CPG::CCPMessage_APP_Generic& message)
{
    // One object is built for all addressees: each local device gets this same message, and the
    // reference held here is given up once, after the last of them.
    CBaseAppMessage* received = CAppMessageFactory::CreateReceived (&m_Core, container, message);
    if (received == nullptr)
        return;
    // Diagnostics between CHAIs: answered by the monitor, never handed to a device.
    if (auto* information = dynamic_cast<CAppCHAIInformationMessage*> (received))
    {
        m_Core.GetCerbere().AnswerInformationRequest (*information, container.GetSource());
        received->Release();
        return;
    }
    // Reached only by messages that are not diagnostics, so those do not show up in the received
    // figure of the statistics.
    m_Core.GetCerbere().CountAppMessageReceived();
    // Set before any device sees the message, because ReleaseReceived reads the flag after routing
    // to learn whether someone has registered the message meanwhile.
    received->SetFlags (1);
    CDeviceManager& devices = m_Core.GetDeviceManager();
    // Non-null from here on means an internal control, which goes through RouteInternalControl and
    // is neither broadcast nor copied to recording destinations.
    const auto* control = dynamic_cast<const CAppInternalControlMessage*> (received);
    // Shared-display controls (kind 9) travel to inputs as performance messages do.
    if ((received->GetKindByte() & CBaseAppMessage::kindMask) == CAppInternalControlMessage::kSharedDisplayKind)
        control = nullptr;
    // Without destination lists the message is for input 0 of every device.
    if ((container.GetHeaderWord() & CPG::CCPContainerMessage::sourceOnly) != 0)
    {
        // An internal control without a destination list reaches no device and is just released.
        if (control == nullptr)
            devices.BroadcastAppMessage (*received);
        ReleaseReceived (received);
        return;
    }
    const CPG::CDestinationList& destinations = container.GetDestinations();
    // The list can also name devices that are not here; those are skipped and not counted.
    for (std::uint16_t i = 0; i < destinations.GetCount(); ++i)
        if (devices.HasDevice (destinations[i].deviceID))
        {
            // Counted once for each local destination: a message for two local devices counts
            // twice, and a recording destination below adds one more.
            m_Core.GetFlowControl().CountIncoming (received, destinations[i].deviceID);
            if (control != nullptr)
                devices.RouteInternalControl (destinations[i], *control);
            else
                devices.RouteAppMessage (destinations[i], *received);
        }
    if (control == nullptr)
    {
        const CPG::CDestinationList& recording = container.GetRecordingDestinations();
        for (std::uint16_t i = 0; i < recording.GetCount(); ++i)
            if (devices.HasDevice (recording[i].deviceID))
            {
                m_Core.GetFlowControl().CountIncoming (received, recording[i].deviceID);
                devices.RouteRecordingCopy (recording[i], *received);
            }
    }
    ReleaseReceived (received);
}

void CCHAIPort::DispatchService (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& message)
{
    CDeviceManager& devices = m_Core.GetDeviceManager();
    const CPNS::Endpoint& source = container.GetSource();
    const CPG::CDestinationList& destinations = container.GetDestinations();

    // The order of the tests matters: replies first, then requests, and only what is neither is
    // looked at by kind.
    if (message.IsReply())
    {
        const auto* reply = dynamic_cast<const CPG::CCPMessage_Generic_Reply_Request*> (&message);
        // A reply with transaction number 0 and exactly one destination is not matched with a
        // task; it only shows that its source endpoint is present. With any other number, or
        // another count of destinations, it goes to the task manager.
        if (reply != nullptr && reply->GetTransactionId() == 0 && destinations.GetCount() == 1)
            devices.MarkEndpointPresent (source);
        else if (reply != nullptr)
            m_Core.GetTaskManager().DispatchReply (*reply);
        return;
    }
    if (message.IsRequest())
    {
        // A source-only request has no list to go by, so every device is asked.
        if ((container.GetHeaderWord() & CPG::CCPContainerMessage::sourceOnly) != 0)
            devices.BroadcastServiceRequest (source, message);
        else
            for (std::uint16_t i = 0; i < destinations.GetCount(); ++i)
                devices.RouteServiceRequest (destinations[i].deviceID, source, message);
        return;
    }
    // Network control messages matter here only as replies or requests; the kinds below belong to
    // the service class alone.
    if (message.GetClass() != Class::service)
        return;

    const std::uint8_t kind = message.GetKind();
    if (IsRoutedServiceKind (kind))
    {
        for (std::uint16_t i = 0; i < destinations.GetCount(); ++i)
            devices.RouteServiceMessage (destinations[i].deviceID, source, message);
        return;
    }
    switch (kind)
    {
        case 0x60:
        case 0x81:
            devices.BroadcastServiceMessage (source, message);
            break;
        case kDeclared:
        case kDeclarationModified:
        case kSubDeviceDeclared:
            if (const auto* declaration = dynamic_cast<const CPG::CCPMessage_SM_DeviceDeclarationXXX*> (&message))
            {
                // Turns the kind into the number the core expects: 0xF0 gives 0, 0xF1 gives 1 and
                // 0xF4 gives 2.
                const std::uint32_t declaredKind = kind == kDeclared ? 0 : kind == kDeclarationModified ? 1 : 2;
                m_Core.OnDeviceDeclared (declaredKind, *declaration);
                if (kind == kDeclared)
                    devices.MarkEndpointReachable (source, true);
                else
                    devices.MarkEndpointUnreachable (source);
                // A device that moved to groups we do not share is gone for our proxies.
                const bool shared =
                    GroupsMatch (declaration->GetWords()[CPG::DeclarationWord::chaiGroups], m_Core.GetCHAIGroups());
                // Only a modification can take the root away. If our groups are 0x2, a change to
                // 0x4 marks it unreachable, while a change to 0x6 still shares a bit and marks it
                // reachable.
                if (kind != kDeclarationModified || shared)
                    m_Core.GetRemoteDevices().MarkRootReachable (source);
                else
                    m_Core.GetRemoteDevices().MarkRootUnreachable (source);
            }
            break;
        case kDiscarded:
            if (const auto* discarded = dynamic_cast<const CPG::CCPMessage_SM_DeviceDiscarded*> (&message))
                m_Core.OnRemoteDeviceEvent (source, discarded->GetReason());
            break;
        case kIdentityChanged:
            if (const auto* changed = dynamic_cast<const CPG::CCPMessage_SM_DeviceIdentityChanged*> (&message))
                m_Core.OnDeviceIdentityChanged (changed->GetPrevious(), changed->GetNew());
            break;
        default:
            break;
    }
}

void CCHAIPort::DispatchLocalManager (const CPG::CCPMessage_Generic& message)
{
    // Requests are ignored; the kinds below are handled as replies or as notices.
    if (message.IsRequest())
        return;
    CDeviceManager& devices = m_Core.GetDeviceManager();
    switch (message.GetKind())
    {
        case 0x02:
            if (const auto* reply =
                    dynamic_cast<const CPG::CCPMessage_LM_RootDeviceDuplicateResolutionReply*> (&message))
                devices.OnDuplicateResolutionReply (*reply);
            break;
        case 0x06:
            if (const auto* changed = dynamic_cast<const CPG::CCPMessage_LM_DeviceIdentityChanged*> (&message))
            {
                devices.OnDeviceIdentityChanged (*changed);
                // Proxies of the re-keyed device follow it.
                m_Core.GetRemoteDevices().ChangeIdentity (CPNS::Endpoint (changed->GetPrevious(), 0),
                                                          changed->GetNew());
            }
            break;
        case 0x07:
            if (const auto* lost = dynamic_cast<const CPG::CCPMessage_LM_DeviceLostOrNotFound*> (&message))
                devices.OnDeviceLostOrNotFound (*lost);
            break;
        case 0x20:
            if (const auto* info = dynamic_cast<const CPG::CCPMessage_LM_GetVNMInfoReply*> (&message))
                m_Core.OnVNMInfo (info->GetVersion(), info->GetMachineName(), info->GetExtra());
            break;
        case 0x21:
            if (const auto* clock = dynamic_cast<const CPG::CCPMessage_LM_GlobalSynchronizedClock*> (&message))
                m_Core.GetClockFilter().AddSample (*clock);
            break;
        case 0x22:
            // Nothing is read from the message: its arrival alone is the news.
            m_Core.NetworkChanged (true);
            break;
        case 0x30:
            // Any state other than 0 blocks the transport, and 0 lifts the block again.
            if (const auto* flow = dynamic_cast<const CPG::CCPMessage_LM_TransportFlowControl*> (&message))
                m_Core.GetFlowControl().SetTransportBlocked (flow->GetState() != 0);
            break;
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF4:
        case 0xF5:
            // The manager's tray replies answer requests of tasks.
            if (message.IsReply())
                m_Core.GetTaskManager().DispatchReply (message);
            break;
        default:
            break;
    }
}

} // namespace CPCHAI
