/*
 * Implements the client end of a shared display. SearchDisplays broadcasts a signal, and a display
 * that accepts adds this device to its pipe and sends its definition, from which the size is
 * stored. Drawing calls become control messages sent through the pipe, while controls coming back
 * are passed to the registered handlers. Size and cursor are local copies guarded by the core's
 * mutex, so reading them causes no traffic.
 */
#include "chordplex/devices/SharedDisplayClientLocalDevice.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Pipe.h"
#include "chordplex/devices/LocalDeviceFactory.h"
#include "chordplex/devices/SharedDisplayLocalDevice.h"
#include "chordplex/runtime/MACMutexLock.h"

namespace CPCHAI
{

CSharedDisplayClientLocalDevice*
CSharedDisplayClientLocalDevice::Create (CCHAICore* core, std::uint16_t model, std::uint32_t duplicateNumber,
                                         std::uint16_t module, std::uint32_t duplicateMode, std::uint32_t capabilities,
                                         std::uint32_t extendedCapabilities, const char* name)
{
    // The pipe is opened as the last argument's setup step, once the device exists; a false result
    // from OpenPipe makes the creation fail.
    return MakeLocalDevice<CSharedDisplayClientLocalDevice> (
        core, model, duplicateNumber, module, duplicateMode, capabilities, extendedCapabilities, name,
        [] (CSharedDisplayClientLocalDevice& device) { return device.OpenPipe(); });
}

CSharedDisplayClientLocalDevice::~CSharedDisplayClientLocalDevice()
{
    m_Handlers.Clear();
}

template <typename Call> void CSharedDisplayClientLocalDevice::Tell (Call&& call)
{
    m_Handlers.ForEach (&GetCore()->GetCerbere().GetCallbackRecord(), call);
}

// The value is taken by reference so that the member is read after the lock is held; passed by
// value, it would be copied before the lock.
std::uint16_t CSharedDisplayClientLocalDevice::ReadLocked (const std::uint16_t& value) const
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    return value;
}

void CSharedDisplayClientLocalDevice::RegisterNotificationHandler (
    CPNS::ISharedDisplayClientLocalDevice_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    m_Handlers.Register (handler);
}

void CSharedDisplayClientLocalDevice::UnregisterNotificationHandler (
    CPNS::ISharedDisplayClientLocalDevice_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    m_Handlers.Unregister (handler);
}

void CSharedDisplayClientLocalDevice::SearchDisplays()
{
    // The display reacts to the signal code and to the sender's device ID, so the four words, the
    // text and the endpoint stay empty.
    BroadcastSignal (CSharedDisplayLocalDevice::kSearchSignal, 0, 0, 0, 0, {}, {});
}

void CSharedDisplayClientLocalDevice::Disconnect()
{
    if (CPipe* pipe = GetPipe())
        pipe->RemoveAllPeers();
}

void CSharedDisplayClientLocalDevice::Clear()
{
    // SendThroughPipe takes this mutex again on the same thread, so the lock has to be recursive.
    // The message is released there, not here.
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    SendThroughPipe (CAppInternalControlMessage::CreateSharedDisplayClear (GetCore()));
}

void CSharedDisplayClientLocalDevice::WriteText (std::uint16_t x, std::uint16_t y, const char* text)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    // A null text is sent as an empty string.
    SendThroughPipe (CAppInternalControlMessage::CreateSharedDisplayText (
        GetCore(), x, y, CPNS::UTF8String (text != nullptr ? text : "")));
}

void CSharedDisplayClientLocalDevice::SetCursor (std::uint16_t x, std::uint16_t y, std::uint8_t cursor)
{
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    // The position is remembered whether or not a display is connected, and the getters return it
    // without any confirmation from the display. The cursor byte is sent but not kept.
    m_CursorX = x;
    m_CursorY = y;
    SendThroughPipe (CAppInternalControlMessage::CreateSharedDisplayCursor (GetCore(), x, y, cursor));
}

std::uint16_t CSharedDisplayClientLocalDevice::GetWidth()
{
    return ReadLocked (m_Width);
}

std::uint16_t CSharedDisplayClientLocalDevice::GetHeight()
{
    return ReadLocked (m_Height);
}

std::uint16_t CSharedDisplayClientLocalDevice::GetCursorX()
{
    return ReadLocked (m_CursorX);
}

std::uint16_t CSharedDisplayClientLocalDevice::GetCursorY()
{
    return ReadLocked (m_CursorY);
}

void CSharedDisplayClientLocalDevice::OnPipe_PeerChange (CPNS::IPipe*, const CPNS::Endpoint&, bool connected)
{
    // Only a loss is reported here. A new connection shows itself to the handlers through the
    // definition that the display sends when the peer appears.
    if (! connected)
        Tell ([&] (CPNS::ISharedDisplayClientLocalDevice_NotificationHandler* h)
              { h->OnSharedDisplayClient_Disconnected (this); });
}

void CSharedDisplayClientLocalDevice::OnPipe_Message (CPNS::IPipe*, CPNS::IBaseMessage* message)
{
    const CAppInternalControlMessage* control = ControlOf (message);
    if (control == nullptr)
        return;
    const std::uint16_t w0 = control->GetWord (0);
    switch (control->GetControlType())
    {
        case CAppInternalControlMessage::sharedDisplayDefinition:
        {
            const std::uint16_t w1 = control->GetWord (1);
            const std::uint16_t w2 = control->GetWord (2);
            // The size is stored before the handlers are told, so a handler that calls GetWidth or
            // GetHeight gets the new values. The third word is passed on but not kept.
            m_Width = w0;
            m_Height = w1;
            Tell ([&] (CPNS::ISharedDisplayClientLocalDevice_NotificationHandler* h)
                  { h->OnSharedDisplayClient_Definition (this, w0, w1, w2); });
            break;
        }
        case CAppInternalControlMessage::sharedDisplayClientText:
            Tell ([&] (CPNS::ISharedDisplayClientLocalDevice_NotificationHandler* h)
                  { h->OnSharedDisplayClient_Text (this, w0, control->GetText()); });
            break;
        default:
            break;
    }
}

} // namespace CPCHAI
