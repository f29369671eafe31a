#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/TransportAddress.h"

#include <cstdint>

namespace CPG
{

// What a network manager knows of one declared device (73 bytes on the wire).
// Plain value; no lock.
class CDeviceDeclarationData
{
public:
    static constexpr std::uint32_t wireSize = 73;

    CPNS::DeviceID device;
    CPNS::DeviceID parent;
    std::uint32_t words[7] = {};
    std::uint16_t shortWords[2] = {};
    std::uint32_t longWords[2] = {};
    std::uint16_t moreShortWords[2] = {};
    // Seven one-bit flags, bits 0-6 (bit 7 is carried as received).
    std::uint8_t flags = 0;
    CTransportAddress transportAddress;

    void Clear() noexcept;
    bool Serialize (CWireWriter& writer) const noexcept;
    // On any shortage every field is cleared.
    bool Deserialize (CWireReader& reader) noexcept;

    static const CDeviceDeclarationData& Null();
};

} // namespace CPG
