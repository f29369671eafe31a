#pragma once

#include "chordplex/devices/IMIDI2CPLocalDevice.h"
#include "chordplex/devices/MIDIDeviceKind.h"
#include "chordplex/runtime/Enums.h"

#include <cstdint>

namespace CPCHAI
{

// A MIDI input of the host published as a clock, a system and sixteen channel outputs.
class CMIDI2CPLocalDevice : public CMIDIDeviceKind<CMIDI2CPLocalDevice, CPNS::IMIDI2CPLocalDevice>
{
public:
    static constexpr std::uint16_t kObjectType = 257;
    static constexpr std::uint32_t kDeviceBits = CPNS::Enums::DC_MIDIToNetwork;
    static constexpr std::uint32_t kExtendedBits = CPNS::Enums::EDC_MIDIToNetwork;
    static constexpr std::uint32_t kMode = 1;

    using CMIDIDeviceKind::CMIDIDeviceKind;
};

} // namespace CPCHAI
