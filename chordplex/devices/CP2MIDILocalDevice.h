#pragma once

#include "chordplex/devices/ICP2MIDILocalDevice.h"
#include "chordplex/devices/MIDIDeviceKind.h"
#include "chordplex/runtime/Enums.h"

#include <cstdint>

namespace CPCHAI
{

// A system and sixteen channel inputs whose messages reach the host as MIDI through the sinks.
class CCP2MIDILocalDevice : public CMIDIDeviceKind<CCP2MIDILocalDevice, CPNS::ICP2MIDILocalDevice>
{
public:
    static constexpr std::uint16_t kObjectType = 258;
    static constexpr std::uint32_t kDeviceBits = CPNS::Enums::DC_NetworkToMIDI;
    static constexpr std::uint32_t kExtendedBits = CPNS::Enums::EDC_NetworkToMIDI;
    static constexpr std::uint32_t kMode = 2;

    using CMIDIDeviceKind::CMIDIDeviceKind;
};

} // namespace CPCHAI
