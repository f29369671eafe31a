/*
 * Implements the end that owns the display. A client's search signal is passed to the handlers,
 * and one of them answers with ConnectClient, which stores the definition and adds the client as a
 * pipe peer. When the pipe reports the peer as connected, the stored definition is sent. From then
 * on the client's clear, text and cursor controls go to the handlers, and WriteClientText sends
 * text the other way. The handler list and the definition are guarded by the core's mutex.
 */
#include "chordplex/devices/SharedDisplayLocalDevice.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Pipe.h"
#include "chordplex/devices/LocalDeviceFactory.h"
#include "chordplex/runtime/MACMutexLock.h"

namespace CPCHAI
{

CSharedDisplayLocalDevice* CSharedDisplayLocalDevice::Create (CCHAICore* core, std::uint16_t model,
                                                              std::uint32_t duplicateNumber, std::uint16_t module,
                                                              std::uint32_t duplicateMode, std::uint32_t capabilities,
                                                              std::uint32_t extendedCapabilities, const char* name)
{
    // The shared-display capability is added whatever the caller passes, so a device made here has
    // it set.
    return MakeLocalDevice<CSharedDisplayLocalDevice> (core, model, duplicateNumber, module, duplicateMode,
                                                       capabilities | kSharedDisplayCapability, extendedCapabilities,
                                                       name,
                                                       [] (CSharedDisplayLocalDevice& device)
                                                       {
                                                           // The device listens to its own signals; without
                                                           // this registration a client's search would not
                                                           // reach OnBaseLocalDevice_Signal. The pipe comes
                                                           // second, and its result decides whether the
                                                           // creation succeeds.
                                                           device.RegisterSignalNotificationHandler (&device);
                                                           return device.OpenPipe();
                                                       });
}

CSharedDisplayLocalDevice::~CSharedDisplayLocalDevice()
{
    m_Handlers.Clear();
}

// Takes no lock itself; it is called from the signal and pipe callbacks, which run with the lock
// held.
template <typename Call> void CSharedDisplayLocalDevice::Tell (Call&& call)
{
    m_Handlers.ForEach (&GetCore()->GetCerbere().GetCallbackRecord(), call);
}

void CSharedDisplayLocalDevice::RegisterNotificationHandler (
    CPNS::ISharedDisplayLocalDevice_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    m_Handlers.Register (handler);
}

void CSharedDisplayLocalDevice::UnregisterNotificationHandler (
    CPNS::ISharedDisplayLocalDevice_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    m_Handlers.Unregister (handler);
}

void CSharedDisplayLocalDevice::ConnectClient (const CPNS::DeviceID& client, std::uint16_t v0, std::uint16_t v1,
                                               std::uint16_t v2)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    // The definition must be in place before the peer is added, because OnPipe_PeerChange sends it
    // from these fields. There is one set for the whole device, so connecting a second client
    // replaces the values given for the first.
    m_Definition[0] = v0;
    m_Definition[1] = v1;
    m_Definition[2] = v2;
    // The client's end is addressed by the same fixed pipe number, which holds because each of
    // these devices opens that pipe as its first.
    if (CPipe* pipe = GetPipe())
        pipe->AddPeer (CPNS::Endpoint (client, kPipeNumber));
}

void CSharedDisplayLocalDevice::Disconnect()
{
    if (CPipe* pipe = GetPipe())
        pipe->RemoveAllPeers();
}

void CSharedDisplayLocalDevice::WriteClientText (std::uint16_t value, const char* text)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    // A null text is sent as an empty string. SendThroughPipe takes the mutex a second time on
    // this thread and releases the message.
    SendThroughPipe (CAppInternalControlMessage::CreateSharedDisplayClientText (
        GetCore(), value, CPNS::UTF8String (text != nullptr ? text : "")));
}

void CSharedDisplayLocalDevice::OnBaseLocalDevice_Signal (CPNS::IBaseLocalDevice*, std::uint16_t code, std::uint16_t,
                                                          std::uint16_t, std::uint16_t, std::uint16_t,
                                                          const CPNS::UTF8String&, const CPNS::Endpoint&,
                                                          const CPNS::DeviceID& sender)
{
    // Other signals reach this handler too and are ignored. A search is not answered by the device
    // itself: without a ConnectClient call from a handler, the client hears nothing from here.
    if (code != kSearchSignal)
        return;
    Tell ([&] (CPNS::ISharedDisplayLocalDevice_NotificationHandler* h)
          { h->OnSharedDisplay_ClientRequest (this, sender); });
}

void CSharedDisplayLocalDevice::OnPipe_PeerChange (CPNS::IPipe*, const CPNS::Endpoint&, bool connected)
{
    // Connecting sends the definition and tells the handlers nothing; losing a peer tells the
    // handlers and sends nothing. The handlers are not told which peer was lost, as the endpoint
    // is not passed on.
    if (connected)
        SendThroughPipe (CAppInternalControlMessage::CreateSharedDisplayDefinition (GetCore(), m_Definition[0],
                                                                                    m_Definition[1], m_Definition[2]));
    else
        Tell ([&] (CPNS::ISharedDisplayLocalDevice_NotificationHandler* h) { h->OnSharedDisplay_Disconnected (this); });
}

void CSharedDisplayLocalDevice::OnPipe_Message (CPNS::IPipe*, CPNS::IBaseMessage* message)
{
    const CAppInternalControlMessage* control = ControlOf (message);
    if (control == nullptr)
        return;
    // Text and cursor controls both carry their position in the first two words, so it is read
    // once ahead of the switch; clear makes no use of it.
    const std::uint16_t x = control->GetWord (0);
    const std::uint16_t y = control->GetWord (1);
    switch (control->GetControlType())
    {
        case CAppInternalControlMessage::sharedDisplayClear:
            Tell ([&] (CPNS::ISharedDisplayLocalDevice_NotificationHandler* h) { h->OnSharedDisplay_Clear (this); });
            break;
        case CAppInternalControlMessage::sharedDisplayText:
            Tell ([&] (CPNS::ISharedDisplayLocalDevice_NotificationHandler* h)
                  { h->OnSharedDisplay_Text (this, x, y, control->GetText()); });
            break;
        case CAppInternalControlMessage::sharedDisplayCursor:
            // The cursor travels as the low byte of the third word.
            Tell ([&] (CPNS::ISharedDisplayLocalDevice_NotificationHandler* h)
                  { h->OnSharedDisplay_Cursor (this, x, y, (std::uint8_t)control->GetWord (2)); });
            break;
        // Control types meant for the client, such as the definition, are dropped here if they
        // arrive.
        default:
            break;
    }
}

} // namespace CPCHAI
