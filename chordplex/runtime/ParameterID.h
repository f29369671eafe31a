#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPG
{
class CWireReader;
class CWireWriter;
} // namespace CPG

namespace CPNS
{

// Which parameter of a device: four 16-bit words w0-w3 as they stand on the
// wire. Plain value: no locks.
class ParameterID
{
public:
    static constexpr std::size_t kWireSize = 8;

    ParameterID() noexcept = default;
    // From the packed form w0 | w1 << 16 | w2 << 32 | w3 << 48.
    explicit ParameterID (unsigned long long packed) noexcept;

    // Shared null parameter for functions that return a reference.
    static const ParameterID& Null() noexcept;

    void SetFromWireOrder (std::uint16_t w0, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3) noexcept;
    std::uint64_t GetPacked() const noexcept;
    std::uint16_t GetWord (int index) const noexcept;

    bool operator== (const ParameterID& other) const noexcept { return GetPacked() == other.GetPacked(); }
    bool operator!= (const ParameterID& other) const noexcept { return ! (*this == other); }

    bool Serialize (CPG::CWireWriter& writer) const noexcept;
    bool Deserialize (CPG::CWireReader& reader) noexcept;

    // "[0xw0,0xw1,0xw2,0xw3]"
    UTF8String ToText() const;

private:
    std::uint32_t m_W1 = 0;
    std::uint16_t m_W0 = 0;
    std::uint16_t m_W2 = 0;
    std::uint16_t m_W3 = 0;
};

} // namespace CPNS
