#pragma once

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;
class IBaseMessage;

// What a virtual MIDI link's input side tells the application directly.
// CHAI thread, API lock held. The channel is 0-15, or 0xFF for the system input.
class IVMIDILinkInLocalDevice_NotificationHandler
{
public:
    virtual ~IVMIDILinkInLocalDevice_NotificationHandler() = default;

    virtual void OnVMIDILinkIn_ConnectionChange (IBaseLocalDevice* device, bool connected) = 0;
    virtual void OnVMIDILinkIn_Message (IBaseLocalDevice* device, std::uint8_t channel, IBaseMessage* message) = 0;
    virtual void OnVMIDILinkIn_ClockTick (IBaseLocalDevice* device) = 0;
    virtual void OnVMIDILinkIn_ClockCommand (IBaseLocalDevice* device, std::uint32_t command) = 0;
    virtual void OnVMIDILinkIn_ClockSetPosition (IBaseLocalDevice* device, std::uint32_t position) = 0;
};

} // namespace CPNS
