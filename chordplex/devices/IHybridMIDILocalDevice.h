#pragma once

#include "chordplex/core/IBaseLocalDevice.h"
#include "chordplex/devices/ICP2MIDILocalDevice_NotificationHandler.h"

#include <cstdint>

namespace CPNS
{

// Both directions of a MIDI port in one device. Every operation takes the
// CHAI lock but the active-sensing switch.
class IHybridMIDILocalDevice : public virtual IBaseLocalDevice
{
public:
    ~IHybridMIDILocalDevice() override = default;

    virtual operator IBaseLocalDevice*() = 0;
    virtual void Panic() = 0;
    virtual void EnableActiveSensing (bool enabled) = 0;
    virtual bool IsActiveSensingEnabled() = 0;
    virtual std::uint32_t DataConsumed() = 0;
    virtual std::uint32_t SendMIDI (std::uint16_t size, const std::uint8_t* bytes, bool immediate,
                                    std::uint16_t* consumed) = 0;
    virtual void RegisterNotificationHandler (ICP2MIDILocalDevice_NotificationHandler* sink) = 0;
    virtual void UnregisterNotificationHandler (ICP2MIDILocalDevice_NotificationHandler* sink) = 0;
    using IBaseLocalDevice::RegisterNotificationHandler;
    using IBaseLocalDevice::UnregisterNotificationHandler;
};

} // namespace CPNS
