/*
 * Moves a controller id to and from the wire and prints it, with the output number first each
 * time, whereas the constructor takes the kind first.
 */
#include "chordplex/runtime/ControllerID.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstdio>

namespace CPNS
{

const ControllerID& ControllerID::Null() noexcept
{
    static const ControllerID null;
    return null;
}

bool ControllerID::Serialize (CPG::CWireWriter& writer) const noexcept
{
    return writer.WriteU16 (outputNumber) && writer.WriteU16 (kind) && writer.WriteU16 (index);
}

bool ControllerID::Deserialize (CPG::CWireReader& reader) noexcept
{
    // Nothing is stored until all three words have arrived, so a short message leaves the old id
    // intact.
    std::uint16_t words[3] = {};
    for (auto& word : words)
        if (! reader.ReadU16 (word))
            return false;
    SetFromWireOrder (words[0], words[1], words[2]);
    return true;
}

UTF8String ControllerID::ToText() const
{
    char text[32];
    std::snprintf (text, sizeof text, "[0x%04x,0x%04x,0x%04x]", (unsigned)outputNumber, (unsigned)kind,
                   (unsigned)index);
    return UTF8String (text);
}

} // namespace CPNS
