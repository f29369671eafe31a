/*
 * Defines the two-way link by its type number and words alone, leaving all behaviour to
 * CVMIDILinkDevice.
 */
#pragma once

#include "chordplex/devices/IVMIDILinkHybridLocalDevice.h"
#include "chordplex/devices/VMIDILinkDevice.h"

#include <cstdint>

namespace CPCHAI
{

// A virtual MIDI link that receives and sends.
class CVMIDILinkHybridLocalDevice
    : public CVMIDILinkDevice<CVMIDILinkHybridLocalDevice, CPNS::IVMIDILinkHybridLocalDevice>
{
public:
    static constexpr std::uint16_t kObjectType = 264;
    static constexpr std::uint32_t kMode = 3;

    // Fixed whatever the caller passes; it equals 0x40040001 | 0x20040001, the fixed words of the
    // two one-way links.
    static std::uint32_t DeviceWord ([[maybe_unused]] std::uint32_t capabilities) noexcept { return 0x60040001u; }
    static std::uint32_t ExtendedWord ([[maybe_unused]] std::uint32_t capabilities) noexcept { return 0; }

    using CVMIDILinkDevice::CVMIDILinkDevice;
};

} // namespace CPCHAI
