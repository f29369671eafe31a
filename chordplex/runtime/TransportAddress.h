#pragma once

#include "chordplex/runtime/UTF8String.h"
#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstdint>

namespace CPG
{

// A hardware address as network managers exchange it (8 bytes on the wire).
class CTransportAddress
{
public:
    static constexpr std::uint32_t typeEthernet = 7;
    static constexpr std::uint32_t typeNone = 127;
    static constexpr std::uint32_t wireSize = 8;

    CTransportAddress() noexcept { Reset(); }
    CTransportAddress (const CTransportAddress&) = default;
    CTransportAddress& operator= (const CTransportAddress&) = default;
    ~CTransportAddress() { Reset(); }

    // Any thread; no lock.
    void Reset() noexcept;
    void SetMAC (const std::uint8_t (&bytes)[6]) noexcept;
    void SetMAC (std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                 std::uint8_t b5) noexcept;
    bool GetMAC (std::uint8_t (&bytes)[6]) const noexcept;

    std::uint32_t GetType() const noexcept { return m_Type; }
    void SetType (std::uint32_t type) noexcept { m_Type = type; }
    std::uint8_t GetFlags() const noexcept { return m_Flags; }
    void SetFlags (std::uint8_t flags) noexcept { m_Flags = flags; }
    const std::uint8_t* GetAddress() const noexcept { return m_Address; }

    int Compare (const CTransportAddress& other) const noexcept;
    int CompareAddress (const CTransportAddress& other) const noexcept;
    // "MAC[00:11:22:33:44:55]F:01", or "Unknown[3]" for other types.
    CPNS::UTF8String ToText() const;

    bool Serialize (CWireWriter& writer) const noexcept;
    // Resets to none and fails when fewer than 8 bytes remain.
    bool Deserialize (CWireReader& reader) noexcept;

    static const CTransportAddress& Null() noexcept;

private:
    std::uint32_t m_Type;
    std::uint8_t m_Flags;
    std::uint8_t m_Address[6];
};

} // namespace CPG
