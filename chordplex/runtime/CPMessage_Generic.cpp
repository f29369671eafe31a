/*
 * Handles the six bytes that open a message, for derived classes to call before their own fields.
 */
#include "chordplex/runtime/CPMessage_Generic.h"

namespace CPG
{

bool CCPMessage_Generic::Serialize (CWireWriter& writer) const
{
    // Virtual, so a derived message's full size is tested before a byte goes out.
    const std::uint32_t size = GetSize();
    if (size > 0xFFFF)
        return false;
    writer.WriteU32 (m_Code);
    return writer.WriteU16 ((std::uint16_t)size);
}

bool CCPMessage_Generic::Deserialize (CWireReader& reader)
{
    if (reader.Remaining() < headerSize)
    {
        reader.Fail();
        return false;
    }
    reader.ReadU32 (m_Code);
    return reader.ReadU16 (m_WireSize);
}

} // namespace CPG
