#pragma once

#include "chordplex/devices/IMIDI2CPLocalDevice.h"
#include "chordplex/devices/IVMIDILinkOutLocalDevice_NotificationHandler.h"

#include <cstdint>

namespace CPNS
{

class IBaseMessage;

// A MIDI-shaped sending device without a MIDI port: MIDI bytes, or messages
// per channel, and the clock. Every operation takes the CHAI lock.
class IVMIDILinkOutLocalDevice : public virtual IMIDI2CPLocalDevice
{
public:
    ~IVMIDILinkOutLocalDevice() override = default;

    virtual void RegisterNotificationHandler (IVMIDILinkOutLocalDevice_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IVMIDILinkOutLocalDevice_NotificationHandler* handler) = 0;
    using IMIDI2CPLocalDevice::RegisterNotificationHandler;
    using IMIDI2CPLocalDevice::UnregisterNotificationHandler;
    // Channel 0-15; 21 for any other.
    virtual std::uint32_t SendChannelMessage (std::uint8_t channel, IBaseMessage* message) = 0;
    virtual std::uint32_t SendClockTick() = 0;
    virtual std::uint32_t SendClockStart() = 0;
    virtual std::uint32_t SendClockStop() = 0;
    virtual std::uint32_t SendClockContinue() = 0;
    virtual std::uint32_t SendClockPosition (std::uint32_t position) = 0;
};

} // namespace CPNS
