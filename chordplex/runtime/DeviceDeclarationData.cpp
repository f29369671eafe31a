/*
 * Converts a device declaration to and from its wire form, both directions walking the fields in
 * the same order, and offers one shared empty record.
 */
#include "chordplex/runtime/DeviceDeclarationData.h"

namespace CPG
{

void CDeviceDeclarationData::Clear() noexcept
{
    *this = CDeviceDeclarationData();
}

bool CDeviceDeclarationData::Serialize (CWireWriter& writer) const noexcept
{
    device.Serialize (writer);
    parent.Serialize (writer);
    for (const std::uint32_t word : words)
        writer.WriteU32 (word);
    writer.WriteU16 (shortWords[0]);
    writer.WriteU16 (shortWords[1]);
    writer.WriteU32 (longWords[0]);
    writer.WriteU32 (longWords[1]);
    writer.WriteU16 (moreShortWords[0]);
    writer.WriteU16 (moreShortWords[1]);
    // The address goes before the flags, although the class declares them the other way round;
    // Deserialize expects this order.
    transportAddress.Serialize (writer);
    return writer.WriteU8 (flags);
}

bool CDeviceDeclarationData::Deserialize (CWireReader& reader) noexcept
{
    // The fields before the address take 10 + 10 + 28 + 4 + 8 + 4 = 64 bytes, so this check covers
    // their reads, whose results are ignored; the address and the flags report their own shortage.
    bool ok = reader.Remaining() >= 66;
    if (ok)
    {
        device.Deserialize (reader);
        parent.Deserialize (reader);
        for (std::uint32_t& word : words)
            reader.ReadU32 (word);
        reader.ReadU16 (shortWords[0]);
        reader.ReadU16 (shortWords[1]);
        reader.ReadU32 (longWords[0]);
        reader.ReadU32 (longWords[1]);
        reader.ReadU16 (moreShortWords[0]);
        reader.ReadU16 (moreShortWords[1]);
        // The byte is kept whole so that a record sent back is the one received.
        ok = transportAddress.Deserialize (reader) && reader.ReadU8 (flags);
    }
    if (! ok)
    {
        Clear();
        reader.Fail();
    }
    return ok;
}

const CDeviceDeclarationData& CDeviceDeclarationData::Null()
{
    static const CDeviceDeclarationData none;
    return none;
}

} // namespace CPG
