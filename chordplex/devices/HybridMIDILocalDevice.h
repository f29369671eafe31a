#pragma once

#include "chordplex/devices/IHybridMIDILocalDevice.h"
#include "chordplex/devices/MIDIDeviceKind.h"
#include "chordplex/runtime/Enums.h"

#include <cstdint>

namespace CPCHAI
{

// Both directions of a MIDI port of the host in one device.
class CHybridMIDILocalDevice : public CMIDIDeviceKind<CHybridMIDILocalDevice, CPNS::IHybridMIDILocalDevice>
{
public:
    static constexpr std::uint16_t kObjectType = 259;
    static constexpr std::uint32_t kDeviceBits = CPNS::Enums::DC_MIDIToNetwork | CPNS::Enums::DC_NetworkToMIDI;
    static constexpr std::uint32_t kExtendedBits = CPNS::Enums::EDC_MIDIToNetwork | CPNS::Enums::EDC_NetworkToMIDI;
    static constexpr std::uint32_t kMode = 3;

    using CMIDIDeviceKind::CMIDIDeviceKind;
};

} // namespace CPCHAI
