/*
 * Joins a two-way MIDI port with what the two link sides add: a handler for each side, messages
 * sent by channel, and the clock. Raw bytes, panic and active sensing come in through
 * IHybridMIDILocalDevice.
 */
#pragma once

#include "chordplex/devices/IHybridMIDILocalDevice.h"
#include "chordplex/devices/IVMIDILinkInLocalDevice_NotificationHandler.h"
#include "chordplex/devices/IVMIDILinkOutLocalDevice_NotificationHandler.h"

#include <cstdint>

namespace CPNS
{

class IBaseMessage;

// Both sides of a virtual MIDI link in one device. Every operation takes the CHAI lock.
class IVMIDILinkHybridLocalDevice : public virtual IHybridMIDILocalDevice
{
public:
    ~IVMIDILinkHybridLocalDevice() override = default;

    // The static type of the handler picks the overload, so an object that implements both link
    // handler interfaces must be cast to one of them, and registered once for each side it wants
    // to hear.
    virtual void RegisterNotificationHandler (IVMIDILinkOutLocalDevice_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IVMIDILinkOutLocalDevice_NotificationHandler* handler) = 0;
    virtual void RegisterNotificationHandler (IVMIDILinkInLocalDevice_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IVMIDILinkInLocalDevice_NotificationHandler* handler) = 0;
    using IHybridMIDILocalDevice::RegisterNotificationHandler;
    using IHybridMIDILocalDevice::UnregisterNotificationHandler;
    virtual std::uint32_t SendChannelMessage (std::uint8_t channel, IBaseMessage* message) = 0;
    virtual std::uint32_t SendClockTick() = 0;
    virtual std::uint32_t SendClockStart() = 0;
    virtual std::uint32_t SendClockStop() = 0;
    virtual std::uint32_t SendClockContinue() = 0;
    virtual std::uint32_t SendClockPosition (std::uint32_t position) = 0;
};

} // namespace CPNS
