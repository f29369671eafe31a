#pragma once

#include "chordplex/devices/IVMIDILinkInLocalDevice.h"
#include "chordplex/devices/VMIDILinkDevice.h"

#include <cstdint>

namespace CPCHAI
{

// A virtual MIDI link that receives from the network, giving MIDI bytes to
// its sinks or the messages to the application's handlers.
class CVMIDILinkInLocalDevice : public CVMIDILinkDevice<CVMIDILinkInLocalDevice, CPNS::IVMIDILinkInLocalDevice>
{
public:
    static constexpr std::uint16_t kObjectType = 262;
    static constexpr std::uint32_t kMode = 2;

    static std::uint32_t DeviceWord ([[maybe_unused]] std::uint32_t capabilities) noexcept { return 0x40040001u; }
    static std::uint32_t ExtendedWord (std::uint32_t capabilities) noexcept { return capabilities; }

    using CVMIDILinkDevice::CVMIDILinkDevice;
};

} // namespace CPCHAI
