#pragma once

#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;

// A MIDI sink: receives the bytes a MIDI device makes of what reaches its
// inputs. Called on the CHAI thread with the API lock held. The source is the
// sender of the ChordPlex message, or the null endpoint for bytes the device
// makes up itself (panic, active sensing, a source that left).
class ICP2MIDILocalDevice_NotificationHandler
{
public:
    virtual ~ICP2MIDILocalDevice_NotificationHandler() = default;

    // One to six bytes of whole MIDI messages.
    virtual void OnCP2MIDI_Data (IBaseLocalDevice* device, std::uint32_t length, const std::uint8_t* bytes,
                                 const Endpoint& source) = 0;
    // One system-exclusive block as it arrived.
    virtual void OnCP2MIDI_Sysex (IBaseLocalDevice* device, bool lastBlock, std::uint32_t size,
                                  const std::uint8_t* data, const Endpoint& source) = 0;
};

} // namespace CPNS
