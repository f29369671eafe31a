#pragma once

#include "chordplex/devices/IVMIDILinkOutLocalDevice.h"
#include "chordplex/devices/VMIDILinkDevice.h"

#include <cstdint>

namespace CPCHAI
{

// A virtual MIDI link that sends to the network: MIDI bytes or messages per
// channel, and the clock. Its fixed word goes to the extended capabilities;
// the caller's device capabilities keep their bits.
class CVMIDILinkOutLocalDevice : public CVMIDILinkDevice<CVMIDILinkOutLocalDevice, CPNS::IVMIDILinkOutLocalDevice>
{
public:
    static constexpr std::uint16_t kObjectType = 263;
    static constexpr std::uint32_t kMode = 1;

    static std::uint32_t DeviceWord (std::uint32_t capabilities) noexcept { return capabilities | 0x20000000u; }
    static std::uint32_t ExtendedWord ([[maybe_unused]] std::uint32_t capabilities) noexcept { return 0x20040001u; }

    using CVMIDILinkDevice::CVMIDILinkDevice;
};

} // namespace CPCHAI
