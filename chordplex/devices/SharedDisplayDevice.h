#pragma once

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/IPipe_NotificationHandler.h"

#include <cstdint>

namespace CPCHAI
{

class CAppInternalControlMessage;
class CPipe;

// What the shared display and its client share: the one pipe each talks
// through, numbered 0xFFFE as the device's first, with the device as its
// handler, and the controls sent through it.
class CSharedDisplayDevice : public CBaseLocalDevice, public CPNS::IPipe_NotificationHandler
{
public:
    static constexpr std::uint16_t kPipeNumber = 0xFFFE;

    // API lock held. Null until the factory opened it.
    CPipe* GetPipe() const noexcept { return m_Pipe; }

protected:
    using CBaseLocalDevice::CBaseLocalDevice;

    // The factory's step: false when the pipe cannot be made.
    bool OpenPipe();
    // Any thread; takes the CHAI lock. Sent with flush and released; a message that could not be made is not sent.
    void SendThroughPipe (CAppInternalControlMessage* message);
    // The shared-display control a pipe message carries, or null for any other message.
    static const CAppInternalControlMessage* ControlOf (CPNS::IBaseMessage* message);

private:
    CPipe* m_Pipe = nullptr;
};

} // namespace CPCHAI
