/*
 * Converts a section identifier to and from five wire words, prints it, and decides whether it
 * matches another as a filter. Matching is looser than operator==, which compares id and index
 * exactly.
 */
#include "chordplex/runtime/SectionID.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstdio>

namespace CPNS
{

namespace
{
// The low 60 bits, 0x0FFFFFFFFFFFFFFF, which leaves the kind out of the mask test.
constexpr std::uint64_t kMaskBits = (((std::uint64_t)1) << 60) - 1;
} // namespace

const SectionID& SectionID::Null() noexcept
{
    static const SectionID null;
    return null;
}

void SectionID::SetFromWireOrder (std::uint16_t w0, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                                  std::uint16_t index) noexcept
{
    m_ID = (std::uint64_t)w0 | ((std::uint64_t)w1 << 16) | ((std::uint64_t)w2 << 32) | ((std::uint64_t)w3 << 48);
    m_Index = index;
}

bool SectionID::Matches (const SectionID& other) const noexcept
{
    // Tested first, so a null filter rejects even an any id. The index is ignored here.
    if (m_ID == 0)
        return other.m_ID == 0;

    bool idsMatch = m_ID == kAnyID || other.m_ID == kAnyID;
    // Kinds must be equal and the masks must share a bit: 0x3 and 0x2 match, 0x1 and 0x2 do not.
    if (! idsMatch && other.m_ID != 0)
        idsMatch = (m_ID >> 60) == (other.m_ID >> 60) && (m_ID & other.m_ID & kMaskBits) != 0;
    if (! idsMatch)
        return false;
    // Applies to any ids as well: an any id with index 3 does not match index 4.
    return m_Index == kAnyIndex || other.m_Index == kAnyIndex || m_Index == other.m_Index;
}

bool SectionID::Serialize (CPG::CWireWriter& writer) const noexcept
{
    return writer.WriteU16 ((std::uint16_t)m_ID) && writer.WriteU16 ((std::uint16_t) (m_ID >> 16)) &&
           writer.WriteU16 ((std::uint16_t) (m_ID >> 32)) && writer.WriteU16 ((std::uint16_t) (m_ID >> 48)) &&
           writer.WriteU16 (m_Index);
}

bool SectionID::Deserialize (CPG::CWireReader& reader) noexcept
{
    // A read that fails midway leaves the section unchanged.
    std::uint16_t words[5] = {};
    for (auto& word : words)
        if (! reader.ReadU16 (word))
            return false;
    SetFromWireOrder (words[0], words[1], words[2], words[3], words[4]);
    return true;
}

UTF8String SectionID::ToText() const
{
    char text[40];
    // Printed as two 32-bit halves to suit the unsigned format. The result is 27 characters plus a
    // terminator.
    std::snprintf (text, sizeof text, "[0x%08x%08x,0x%04x]", (unsigned)(m_ID >> 32), (unsigned)(m_ID & 0xFFFFFFFFu),
                   (unsigned)m_Index);
    return UTF8String (text);
}

} // namespace CPNS
