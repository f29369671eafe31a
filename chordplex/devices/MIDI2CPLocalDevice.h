#pragma once

#include "chordplex/devices/IMIDI2CPLocalDevice.h"
#include "chordplex/devices/MIDIDeviceKind.h"

#include <cstdint>

namespace CPCHAI
{

// A MIDI input of the host published as a clock, a system and sixteen channel outputs.
class CMIDI2CPLocalDevice : public CMIDIDeviceKind<CMIDI2CPLocalDevice, CPNS::IMIDI2CPLocalDevice>
{
public:
    static constexpr std::uint16_t kObjectType = 257;
    static constexpr std::uint32_t kDeviceBits = 0x20000000;
    static constexpr std::uint32_t kExtendedBits = 0x800000;
    static constexpr std::uint32_t kMode = 1;

    using CMIDIDeviceKind::CMIDIDeviceKind;
};

} // namespace CPCHAI
