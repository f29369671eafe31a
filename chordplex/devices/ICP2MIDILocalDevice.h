#pragma once

#include "chordplex/core/IBaseLocalDevice.h"
#include "chordplex/devices/ICP2MIDILocalDevice_NotificationHandler.h"

#include <cstdint>

namespace CPNS
{

// ChordPlex inputs whose messages come out as MIDI bytes to the registered
// sinks. Every operation takes the CHAI lock but the active-sensing switch.
class ICP2MIDILocalDevice : public virtual IBaseLocalDevice
{
public:
    ~ICP2MIDILocalDevice() override = default;

    virtual operator IBaseLocalDevice*() = 0;
    virtual void Panic() = 0;
    virtual void EnableActiveSensing (bool enabled) = 0;
    virtual bool IsActiveSensingEnabled() = 0;
    // The sink wrote a block to the host: the sender may go on (21 without a source).
    virtual std::uint32_t DataConsumed() = 0;
    virtual void RegisterNotificationHandler (ICP2MIDILocalDevice_NotificationHandler* sink) = 0;
    virtual void UnregisterNotificationHandler (ICP2MIDILocalDevice_NotificationHandler* sink) = 0;
    using IBaseLocalDevice::RegisterNotificationHandler;
    using IBaseLocalDevice::UnregisterNotificationHandler;
};

} // namespace CPNS
