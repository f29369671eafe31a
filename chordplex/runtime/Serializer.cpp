/*
 * Gives messages one place to read and write their value types through the wire cursors. Device
 * ids and endpoints handle their own layout, while strings are laid out here as a 16-bit count
 * followed by the content. The readers check a count against the data or the caller's buffer
 * before they use it.
 */
#include "chordplex/runtime/Serializer.h"

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

namespace CPNS
{

bool CSerializer::SerializeDeviceID (CPG::CWireWriter& writer, const DeviceID& id) noexcept
{
    return id.Serialize (writer);
}

bool CSerializer::DeserializeDeviceID (CPG::CWireReader& reader, DeviceID& id) noexcept
{
    return id.Deserialize (reader);
}

bool CSerializer::SerializeEndpoint (CPG::CWireWriter& writer, const Endpoint& endpoint) noexcept
{
    return endpoint.Serialize (writer);
}

bool CSerializer::DeserializeEndpoint (CPG::CWireReader& reader, Endpoint& endpoint) noexcept
{
    return endpoint.Deserialize (reader);
}

std::uint32_t CSerializer::GetUTF8StringSize (const UTF8String& text) noexcept
{
    // The count takes two bytes, so a text of 3 bytes needs 5.
    return 2u + (std::uint32_t)text.GetLength();
}

bool CSerializer::SerializeUTF8String (CPG::CWireWriter& writer, const UTF8String& text) noexcept
{
    const std::uint16_t length = text.GetLength();
    writer.WriteU16 (length);
    return writer.WriteBytes (text.GetText(), length);
}

bool CSerializer::DeserializeUTF8String (CPG::CWireReader& reader, UTF8String& text)
{
    std::uint16_t length = 0;
    const std::uint8_t* bytes = nullptr;
    // 0xFFFF bytes plus a terminator would not fit the string's 16-bit capacity.
    if (! reader.ReadU16 (length) || length == 0xFFFF || ! reader.ReferBytes (bytes, length))
    {
        // A count of 0xFFFF is refused after a successful read, so the reader has to be failed
        // explicitly.
        reader.Fail();
        text.Clear();
        return false;
    }
    // The wire form has no terminator, so the length must be passed along.
    text.Assign (reinterpret_cast<const char*> (bytes), length);
    return true;
}

bool CSerializer::SerializeWString (CPG::CWireWriter& writer, const char16_t* units, std::uint16_t count) noexcept
{
    writer.WriteU16 (count);
    for (std::uint16_t i = 0; i < count; ++i)
        writer.WriteU16 ((std::uint16_t)units[i]);
    // Results of the single writes are not looked at. The writer's state after the loop decides.
    return writer.Ok();
}

bool CSerializer::DeserializeWString (char16_t* units, std::uint16_t capacity, std::uint16_t& count,
                                      CPG::CWireReader& reader) noexcept
{
    if (! reader.ReadU16 (count))
        return false;
    // Both limits are checked before the first unit is stored, so a refusal leaves the buffer
    // untouched. A count of 3 needs 6 bytes remaining. On refusal count keeps the number received,
    // and a count of 0 succeeds without writing.
    if (count > capacity || reader.Remaining() < 2u * count)
    {
        reader.Fail();
        return false;
    }
    for (std::uint16_t i = 0; i < count; ++i)
    {
        std::uint16_t unit = 0;
        reader.ReadU16 (unit);
        units[i] = (char16_t)unit;
    }
    return reader.Ok();
}

} // namespace CPNS
