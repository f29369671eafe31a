/*
 * Keeps a parameter identifier as four 16-bit words and converts it between packed, wire and text
 * forms. The packed constructor and Deserialize both go through SetFromWireOrder, so w0 is the
 * lowest word of the packed value and the first on the wire. The second word sits in a 32-bit
 * field, so code that reads it narrows or masks it to 16 bits.
 */
#include "chordplex/runtime/ParameterID.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstdio>

namespace CPNS
{

ParameterID::ParameterID (unsigned long long packed) noexcept
{
    // The casts keep the low 16 bits of each shift: 0x0004000300020001 gives w0 = 1, w1 = 2, w2 =
    // 3 and w3 = 4.
    SetFromWireOrder ((std::uint16_t)packed, (std::uint16_t) (packed >> 16), (std::uint16_t) (packed >> 32),
                      (std::uint16_t) (packed >> 48));
}

const ParameterID& ParameterID::Null() noexcept
{
    static const ParameterID null;
    return null;
}

void ParameterID::SetFromWireOrder (std::uint16_t w0, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3) noexcept
{
    m_W0 = w0;
    m_W1 = w1;
    m_W2 = w2;
    m_W3 = w3;
}

std::uint16_t ParameterID::GetWord (int index) const noexcept
{
    switch (index)
    {
        case 0:
            return m_W0;
        case 1:
            return (std::uint16_t)m_W1;
        case 2:
            return m_W2;
        case 3:
            return m_W3;
        default:
            return 0;
    }
}

std::uint64_t ParameterID::GetPacked() const noexcept
{
    // Words are widened before the shift, since shifting a 32-bit value by 32 or more is
    // undefined. The mask keeps the second word out of w2's bits.
    return (std::uint64_t)m_W0 | ((std::uint64_t) (m_W1 & 0xFFFF) << 16) | ((std::uint64_t)m_W2 << 32) |
           ((std::uint64_t)m_W3 << 48);
}

bool ParameterID::Serialize (CPG::CWireWriter& writer) const noexcept
{
    return writer.WriteU16 (m_W0) && writer.WriteU16 ((std::uint16_t)m_W1) && writer.WriteU16 (m_W2) &&
           writer.WriteU16 (m_W3);
}

bool ParameterID::Deserialize (CPG::CWireReader& reader) noexcept
{
    // Read into locals first, so a short read leaves the identifier as it was.
    std::uint16_t words[4] = {};
    for (auto& word : words)
        if (! reader.ReadU16 (word))
            return false;
    SetFromWireOrder (words[0], words[1], words[2], words[3]);
    return true;
}

UTF8String ParameterID::ToText() const
{
    // The text is 29 characters plus a terminator, so 40 is enough.
    char text[40];
    std::snprintf (text, sizeof text, "[0x%04x,0x%04x,0x%04x,0x%04x]", (unsigned)m_W0, (unsigned)(m_W1 & 0xFFFF),
                   (unsigned)m_W2, (unsigned)m_W3);
    return UTF8String (text);
}

} // namespace CPNS
