/*
 * Orders, prints and transfers device identities. Compare builds on CompareRoot, so identities
 * sort by root first and a root device, with module 0, comes before its own modules. AssignRoot
 * likewise builds on SetRootPart.
 */
#include "chordplex/runtime/DeviceID.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstdio>

namespace CPNS
{

namespace
{
// Compares instead of subtracting, since 0 - 0xFFFFFFFF would wrap to 1 in 32 bits and give the
// wrong sign.
template <typename T> int order (T a, T b) noexcept
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

int DeviceID::CompareRoot (const DeviceID& other) const noexcept
{
    if (brandID != other.brandID)
        return order (brandID, other.brandID);
    if (modelID != other.modelID)
        return order (modelID, other.modelID);
    return order (dupNumber, other.dupNumber);
}

int DeviceID::Compare (const DeviceID& other) const noexcept
{
    const int root = CompareRoot (other);
    return root != 0 ? root : order (moduleID, other.moduleID);
}

void DeviceID::AssignRoot (const DeviceID& other) noexcept
{
    SetRootPart (other);
    moduleID = 0;
}

void DeviceID::SetRootPart (const DeviceID& other) noexcept
{
    brandID = other.brandID;
    modelID = other.modelID;
    dupNumber = other.dupNumber;
}

UTF8String DeviceID::ToText() const
{
    char text[48];
    // The text is 33 characters at its longest, so it fits with its terminator.
    std::snprintf (text, sizeof text, "[0x%04x,0x%04x,0x%08x,0x%04x]", (unsigned)brandID, (unsigned)modelID,
                   (unsigned)dupNumber, (unsigned)moduleID);
    return UTF8String (text);
}

bool DeviceID::Serialize (CPG::CWireWriter& writer) const noexcept
{
    // The duplicate number travels as two words, low half first.
    return writer.WriteU16 (brandID) && writer.WriteU16 (modelID) &&
           writer.WriteU16 ((std::uint16_t) (dupNumber & 0xFFFF)) &&
           writer.WriteU16 ((std::uint16_t) (dupNumber >> 16)) && writer.WriteU16 (moduleID);
}

bool DeviceID::Deserialize (CPG::CWireReader& reader) noexcept
{
    // Gathered here first so that a short read leaves the identity untouched; a third word of 2
    // and a fourth of 1 give duplicate number 0x00010002.
    std::uint16_t words[5] = {};
    for (auto& word : words)
        if (! reader.ReadU16 (word))
            return false;
    *this = DeviceID (words[0], words[1], (std::uint32_t)words[2] | ((std::uint32_t)words[3] << 16), words[4]);
    return true;
}

} // namespace CPNS
