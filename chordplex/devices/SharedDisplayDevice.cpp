/*
 * Opens the pipe, sends controls through it and picks the shared-display controls out of what
 * arrives, for both ends of the connection.
 */
#include "chordplex/devices/SharedDisplayDevice.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Pipe.h"
#include "chordplex/runtime/MACMutexLock.h"

namespace CPCHAI
{

bool CSharedDisplayDevice::OpenPipe()
{
    m_Pipe = GetPipes().AddPipe (*this, GetDestinationTable(), false);
    if (m_Pipe == nullptr)
        return false;
    m_Pipe->RegisterNotificationHandler (this);
    return true;
}

void CSharedDisplayDevice::SendThroughPipe (CAppInternalControlMessage* message)
{
    if (message == nullptr)
        return;
    CPG::CMACMutexLock lock (GetCore()->GetMutex());
    if (m_Pipe != nullptr)
        m_Pipe->SendMessage (message, true);
    // Released even when there is no pipe to send on, so callers hand over their reference in
    // either case.
    message->Release();
}

const CAppInternalControlMessage* CSharedDisplayDevice::ControlOf (CPNS::IBaseMessage* message)
{
    if (message == nullptr || message->GetObjectType() != CAppInternalControlMessage::kObjectType)
        return nullptr;
    // The type number is compared first, so other messages are turned away without the cast.
    return dynamic_cast<const CAppInternalControlMessage*> (message);
}

} // namespace CPCHAI
