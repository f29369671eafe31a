/*
 * Converts the network-control messages to and from wire form and enters them in the message
 * registry. A Serialize here lets its base class write first and then appends its own fields; the
 * matching Deserialize reads them back in the same order, so the two must be changed together.
 * Steps joined with && stop at the first failure. A Deserialize that returns false may already
 * have overwritten some fields, so the object's contents should not be used after that.
 */
#include "chordplex/runtime/CPMessages_NCM.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;
} // namespace

bool CCPMessage_NCM_WhereIsDeviceIDReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && S::SerializeDeviceID (writer, m_Second);
}

bool CCPMessage_NCM_WhereIsDeviceIDReply::Deserialize (CWireReader& reader)
{
    // One length check covers the whole message, 18 inherited bytes plus 10 for the second
    // DeviceID, so the inherited part is then read through the NoCheck variant.
    return reader.Require (GetSize()) && DeserializeNoCheck (reader) && S::DeserializeDeviceID (reader, m_Second);
}

bool CCPMessage_NCM_Ping::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU8 (m_Byte);
    // This zero byte holds a place in the layout; Deserialize skips one byte at the same point,
    // and dropping either would shift the fields after it.
    writer.WriteZeros (1);
    writer.WriteU64 (m_Value64);
    writer.WriteU32 (m_Value32);
    return m_Address.Serialize (writer);
}

bool CCPMessage_NCM_Ping::Deserialize (CWireReader& reader)
{
    // The check runs before the header is read, so 20 counts the header too: 6 + 1 + 1 + 8 + 4.
    // The address is not in that figure and its own Deserialize result decides the return value.
    if (! reader.Require (20) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    reader.ReadU8 (m_Byte);
    reader.Skip (1);
    reader.ReadU64 (m_Value64);
    reader.ReadU32 (m_Value32);
    return m_Address.Deserialize (reader);
}

bool CCPMessage_NCM_NetworkModified::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU8 (m_Flags) && m_Address.Serialize (writer);
}

bool CCPMessage_NCM_NetworkModified::Deserialize (CWireReader& reader)
{
    // 7 is the 6-byte header plus the flags byte; the address comes after it.
    return reader.Require (7) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU8 (m_Flags) &&
           m_Address.Deserialize (reader);
}

bool CCPMessage_NCM_DeviceMessage::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Device);
}

bool CCPMessage_NCM_DeviceMessage::Deserialize (CWireReader& reader)
{
    // GetSize is virtual, so a derived message is checked here for its full length, for example 17
    // rather than 16 for a presence reply.
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) &&
           S::DeserializeDeviceID (reader, m_Device);
}

bool CCPMessage_NCM_Duplicate_CheckDeviceExists::Serialize (CWireWriter& writer) const
{
    return CCPMessage_NCM_DeviceMessage::Serialize (writer) && writer.WriteU8 (m_Flag);
}

bool CCPMessage_NCM_Duplicate_CheckDeviceExists::Deserialize (CWireReader& reader)
{
    // No further length check is needed, because the base call has already required this class's
    // 17 bytes, flag included.
    return CCPMessage_NCM_DeviceMessage::Deserialize (reader) && reader.ReadU8 (m_Flag);
}

bool CCPMessage_NCM_Duplicate_DeviceExists::Serialize (CWireWriter& writer) const
{
    return CCPMessage_NCM_DeviceMessage::Serialize (writer) && writer.WriteU32 (m_Value);
}

bool CCPMessage_NCM_Duplicate_DeviceExists::Deserialize (CWireReader& reader)
{
    // The base call has likewise required 20 bytes, which covers these last four.
    return CCPMessage_NCM_DeviceMessage::Deserialize (reader) && reader.ReadU32 (m_Value);
}

bool CCPMessage_NCM_DevicePresenceReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_NCM_DeviceMessage::Serialize (writer) && writer.WriteBool (m_Present);
}

bool CCPMessage_NCM_DevicePresenceReply::Deserialize (CWireReader& reader)
{
    return CCPMessage_NCM_DeviceMessage::Deserialize (reader) && reader.ReadBool (m_Present);
}

void RegisterNCMMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    // Equals the top byte of each messageCode in this family; the second argument below equals the
    // code's low byte.
    constexpr std::uint8_t ncm = 0x10;
    // Command 0x01 is registered twice, so only the request or reply bits tell these two classes
    // apart.
    registry.Register (ncm, 0x01, R::Bits::request, &R::Make<CCPMessage_NCM_WhereIsDeviceIDRequest>);
    registry.Register (ncm, 0x01, R::Bits::reply, &R::Make<CCPMessage_NCM_WhereIsDeviceIDReply>);
    registry.Register (ncm, 0x02, R::Bits::any, &R::Make<CCPMessage_NCM_Ping>);
    registry.Register (ncm, 0x03, R::Bits::any, &R::Make<CCPMessage_NCM_NetworkModified>);
    registry.Register (ncm, 0x12, R::Bits::any, &R::Make<CCPMessage_NCM_Duplicate_CheckDeviceExists>);
    registry.Register (ncm, 0x13, R::Bits::any, &R::Make<CCPMessage_NCM_Duplicate_DeviceExists>);
    registry.Register (ncm, 0x14, R::Bits::any, &R::Make<CCPMessage_NCM_Duplicate_Restart>);
    registry.Register (ncm, 0x15, R::Bits::any, &R::Make<CCPMessage_NCM_Duplicate_Fixed_Mismatch>);
    // The presence pair has separate command numbers, 0x20 and 0x21, so the bits are not needed to
    // choose the class.
    registry.Register (ncm, 0x20, R::Bits::any, &R::Make<CCPMessage_NCM_DevicePresenceRequest>);
    registry.Register (ncm, 0x21, R::Bits::any, &R::Make<CCPMessage_NCM_DevicePresenceReply>);
}

} // namespace CPG
