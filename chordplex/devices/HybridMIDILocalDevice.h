#pragma once

#include "chordplex/devices/IHybridMIDILocalDevice.h"
#include "chordplex/devices/MIDIDeviceKind.h"

#include <cstdint>

namespace CPCHAI
{

// Both directions of a MIDI port of the host in one device.
class CHybridMIDILocalDevice : public CMIDIDeviceKind<CHybridMIDILocalDevice, CPNS::IHybridMIDILocalDevice>
{
public:
    static constexpr std::uint16_t kObjectType = 259;
    static constexpr std::uint32_t kDeviceBits = 0x60000000;
    static constexpr std::uint32_t kExtendedBits = 0x1800000;
    static constexpr std::uint32_t kMode = 3;

    using CMIDIDeviceKind::CMIDIDeviceKind;
};

} // namespace CPCHAI
