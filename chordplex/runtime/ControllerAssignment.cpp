/*
 * Converts a controller assignment to and from its six-word wire form, a packed form and text.
 * Reading goes through SetFromWireOrder, which must keep the word order that Serialize writes.
 */
#include "chordplex/runtime/ControllerAssignment.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstdio>

namespace CPCHAI
{

void CControllerAssignment::SetFromWireOrder (const std::uint16_t words[6]) noexcept
{
    kind = words[0];
    number = words[1];
    index = words[2];
    availableValues = words[3];
    valueDown = words[4];
    valueUp = words[5];
}

void CControllerAssignment::GetPacked (std::uint64_t& packed, std::uint32_t& values) const noexcept
{
    // Widening before the shift matters, since a 16-bit field is promoted only to int. Kind 1,
    // number 7, index 2 and available values 3 give 0x0003000200070001.
    packed = (std::uint64_t) (kind & 0xFFFF) | ((std::uint64_t)number << 16) | ((std::uint64_t)index << 32) |
             ((std::uint64_t) (availableValues & 0xFFFF) << 48);
    values = (std::uint32_t)valueDown | ((std::uint32_t)valueUp << 16);
}

bool CControllerAssignment::Serialize (CPG::CWireWriter& writer) const noexcept
{
    return writer.WriteU16 ((std::uint16_t)kind) && writer.WriteU16 (number) && writer.WriteU16 (index) &&
           writer.WriteU16 ((std::uint16_t)availableValues) && writer.WriteU16 (valueDown) && writer.WriteU16 (valueUp);
}

bool CControllerAssignment::Deserialize (CPG::CWireReader& reader) noexcept
{
    // Reads into a local array first, so a failed read leaves the assignment unchanged.
    std::uint16_t words[6] = {};
    for (auto& word : words)
        if (! reader.ReadU16 (word))
            return false;
    SetFromWireOrder (words);
    return true;
}

CPNS::UTF8String CControllerAssignment::ToText() const
{
    // The masks keep every word to four digits, so the text needs 44 bytes with its terminator.
    char text[48];
    std::snprintf (text, sizeof text, "[0x%04x,0x%04x,0x%04x,0x%04x,0x%04x,0x%04x]", (unsigned)(kind & 0xFFFF),
                   (unsigned)number, (unsigned)index, (unsigned)(availableValues & 0xFFFF), (unsigned)valueDown,
                   (unsigned)valueUp);
    return CPNS::UTF8String (text);
}

} // namespace CPCHAI
