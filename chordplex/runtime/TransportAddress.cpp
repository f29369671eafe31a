/*
 * Holds a six-byte hardware address with a type and a flags byte, and orders, prints and
 * serializes it. The type decides what the bytes mean: GetMAC and ToText treat them as an address
 * only under typeEthernet. Setting a MAC changes type and bytes but keeps the flags.
 */
#include "chordplex/runtime/TransportAddress.h"

#include <cstdio>
#include <cstring>

namespace CPG
{

void CTransportAddress::Reset() noexcept
{
    m_Type = typeNone;
    m_Flags = 0;
    std::memset (m_Address, 0, sizeof m_Address);
}

void CTransportAddress::SetMAC (const std::uint8_t (&bytes)[6]) noexcept
{
    m_Type = typeEthernet;
    std::memcpy (m_Address, bytes, sizeof m_Address);
}

void CTransportAddress::SetMAC (std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                                std::uint8_t b5) noexcept
{
    const std::uint8_t bytes[6] = {b0, b1, b2, b3, b4, b5};
    SetMAC (bytes);
}

bool CTransportAddress::GetMAC (std::uint8_t (&bytes)[6]) const noexcept
{
    // The bytes are copied out whatever the type is; only the result tells whether they are an
    // Ethernet address.
    std::memcpy (bytes, m_Address, sizeof m_Address);
    return m_Type == typeEthernet;
}

int CTransportAddress::Compare (const CTransportAddress& other) const noexcept
{
    // Type decides first, then flags, then the bytes, so two equal MACs with flags 0 and 1 give
    // -1.
    const auto a = (std::int32_t)m_Type;
    const auto b = (std::int32_t)other.m_Type;
    if (a != b)
        return a < b ? -1 : 1;
    if (m_Flags != other.m_Flags)
        return m_Flags < other.m_Flags ? -1 : 1;
    return CompareAddress (other);
}

int CTransportAddress::CompareAddress (const CTransportAddress& other) const noexcept
{
    for (std::size_t i = 0; i < sizeof m_Address; ++i)
        if (m_Address[i] != other.m_Address[i])
            return m_Address[i] < other.m_Address[i] ? -1 : 1;
    return 0;
}

CPNS::UTF8String CTransportAddress::ToText() const
{
    char text[64];
    if (m_Type == typeEthernet)
        std::snprintf (text, sizeof text, "MAC[%02X:%02X:%02X:%02X:%02X:%02X]F:%02x", m_Address[0], m_Address[1],
                       m_Address[2], m_Address[3], m_Address[4], m_Address[5], m_Flags);
    else
        std::snprintf (text, sizeof text, "Unknown[%d]", (int)m_Type);
    return CPNS::UTF8String (text);
}

bool CTransportAddress::Serialize (CWireWriter& writer) const noexcept
{
    // The type goes out as one byte, so only values up to 255 come back unchanged.
    writer.WriteU8 ((std::uint8_t)m_Type);
    writer.WriteU8 (m_Flags);
    return writer.WriteBytes (m_Address, sizeof m_Address);
}

bool CTransportAddress::Deserialize (CWireReader& reader) noexcept
{
    std::uint8_t type = 0;
    // The length is checked before the first read, so a short input can't leave a half-filled
    // address.
    if (reader.Remaining() < wireSize)
    {
        Reset();
        reader.Fail();
        return false;
    }
    reader.ReadU8 (type);
    reader.ReadU8 (m_Flags);
    reader.ReadBytes (m_Address, sizeof m_Address);
    m_Type = type;
    return reader.Ok();
}

const CTransportAddress& CTransportAddress::Null() noexcept
{
    static const CTransportAddress none;
    return none;
}

} // namespace CPG
