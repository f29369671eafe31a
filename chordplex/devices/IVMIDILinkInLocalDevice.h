#pragma once

#include "chordplex/devices/ICP2MIDILocalDevice.h"
#include "chordplex/devices/IVMIDILinkInLocalDevice_NotificationHandler.h"

namespace CPNS
{

// A MIDI-shaped receiving device without a MIDI port: MIDI bytes to sinks,
// or, while an application handler is registered, the messages themselves.
// Every operation takes the CHAI lock.
class IVMIDILinkInLocalDevice : public virtual ICP2MIDILocalDevice
{
public:
    ~IVMIDILinkInLocalDevice() override = default;

    virtual void RegisterNotificationHandler (IVMIDILinkInLocalDevice_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IVMIDILinkInLocalDevice_NotificationHandler* handler) = 0;
    using ICP2MIDILocalDevice::RegisterNotificationHandler;
    using ICP2MIDILocalDevice::UnregisterNotificationHandler;
};

} // namespace CPNS
