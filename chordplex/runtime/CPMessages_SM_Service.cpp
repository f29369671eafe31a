/*
 * Writes the service messages as wire bytes, reads them back and registers each class under its
 * code. A Serialize() writes the base part first and then its own fields in a fixed order, and the
 * matching Deserialize() reads them in the same order, so the two have to be changed together,
 * along with GetSize(). Every Deserialize() requires the fixed part before it reads a field. Data
 * blocks are checked a second time, once their own length is known. SetData() and Deserialize()
 * fill those blocks through the two helpers at the top.
 */
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

#include <new>

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;

// Replaces the block with the next `length` bytes, checked before anything is allocated.
bool ReadBlock (CWireReader& reader, std::uint16_t length, std::vector<std::uint8_t>& block)
{
    const std::uint8_t* bytes = nullptr;
    // A length beyond the bytes that are left ends here, and the block keeps its earlier contents.
    if (! reader.ReferBytes (bytes, length))
        return false;
    block.assign (bytes, bytes + length);
    return true;
}

// Replaces the block with a copy of the caller's bytes. A length of 0 succeeds with an empty
// block, even for a null pointer; a null pointer with any other length fails.
bool CopyBlock (std::vector<std::uint8_t>& block, const std::uint8_t* bytes, std::uint16_t length)
{
    // Cleared first, because SetData() has already stored its new fields by now and a refused call
    // must not leave older data beside them.
    block.clear();
    if (length == 0)
        return true;
    if (bytes == nullptr)
        return false;
    // Running out of memory becomes a false result, which is how SetData() reports it, and no
    // exception reaches the caller.
    try
    {
        block.assign (bytes, bytes + length);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}
} // namespace

// The results in the middle are not tested. Only the last write is returned, so this depends on a
// writer that keeps failing after its first failure.
bool CCPMessage_SM_Remote_Destination::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU16 (m_Command);
    writer.WriteU16 (m_Port);
    S::SerializeEndpoint (writer, m_First);
    S::SerializeEndpoint (writer, m_Second);
    // Bit 0 belongs to the first endpoint and bit 1 to the second: only the second disabled gives
    // 2, both disabled give 3.
    return writer.WriteU8 ((std::uint8_t) ((m_First.disabled ? 1 : 0) | (m_Second.disabled ? 2 : 0)));
}

bool CCPMessage_SM_Remote_Destination::Deserialize (CWireReader& reader)
{
    std::uint8_t flags = 0;
    // The chain stops at the first step that fails, so after a false result some fields may
    // already hold new values.
    if (! reader.Require (GetSize()) || ! CCPMessage_Generic::Deserialize (reader) || ! reader.ReadU16 (m_Command) ||
        ! reader.ReadU16 (m_Port) || ! S::DeserializeEndpoint (reader, m_First) ||
        ! S::DeserializeEndpoint (reader, m_Second) || ! reader.ReadU8 (flags))
        return false;
    // The flags byte is the last one on the wire, so the endpoints are filled before their flags
    // are set. Bits above these two are ignored.
    m_First.disabled = (flags & 1) != 0;
    m_Second.disabled = (flags & 2) != 0;
    return true;
}

// 16 bytes stand before the name: 6 of the base, 2 zero bytes and two 32-bit numbers. The 1 is the
// flag behind it, so a name that takes 10 bytes gives 27.
std::uint32_t CCPMessage_SM_Remote_GenericChange::GetSize() const
{
    return 16 + S::GetUTF8StringSize (m_Name) + 1;
}

bool CCPMessage_SM_Remote_GenericChange::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteZeros (2) && writer.WriteU32 (m_Value) &&
           writer.WriteU32 (m_Groups) && S::SerializeUTF8String (writer, m_Name) && writer.WriteU8 (m_Flag);
}

// Requires a plain 18 and not GetSize(), which would count the name held now instead of the one
// about to be read.
bool CCPMessage_SM_Remote_GenericChange::Deserialize (CWireReader& reader)
{
    return reader.Require (18) && CCPMessage_Generic::Deserialize (reader) && reader.Skip (2) &&
           reader.ReadU32 (m_Value) && reader.ReadU32 (m_Groups) && S::DeserializeUTF8String (reader, m_Name) &&
           reader.ReadU8 (m_Flag);
}

bool CCPMessage_SM_B_RecordingControl::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU16 (m_Command);
}

bool CCPMessage_SM_B_RecordingControl::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU16 (m_Command);
}

bool CCPMessage_SM_D_RecordingControl::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU16 (m_Command) && writer.WriteU16 (m_Argument);
}

bool CCPMessage_SM_D_RecordingControl::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU16 (m_Command) &&
           reader.ReadU16 (m_Argument);
}

bool CCPMessage_SM_D_CollectSetupDataRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU16 (m_Kind) &&
           writer.WriteU32 (m_Reference) && writer.WriteU32 (m_Offset) && writer.WriteU16 (m_Longest);
}

// The 30 bytes required are the base of 18 and the 12 read here, so one check in front serves
// both.
bool CCPMessage_SM_D_CollectSetupDataRequest::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && DeserializeNoCheck (reader) && reader.ReadU16 (m_Kind) &&
           reader.ReadU32 (m_Reference) && reader.ReadU32 (m_Offset) && reader.ReadU16 (m_Longest);
}

// The fields are stored before the block is copied. After a false result they are the new ones but
// their data is missing, so the result has to be looked at before the reply is used.
bool CCPMessage_SM_D_CollectSetupDataReply::SetData (std::uint8_t status, std::uint8_t format, std::uint8_t kind,
                                                     std::uint32_t reference, std::uint32_t nextOffset,
                                                     std::uint16_t length, bool lastBlock, const std::uint8_t* bytes)
{
    m_Status = status;
    m_Format = format;
    m_Kind = kind;
    m_Reference = reference;
    m_NextOffset = nextOffset;
    m_Last = lastBlock ? 1 : 0;
    return CopyBlock (m_Data, bytes, length);
}

bool CCPMessage_SM_D_CollectSetupDataReply::Serialize (CWireWriter& writer) const
{
    // The length travels in 16 bits. Without this test a block of 0x10000 bytes would be announced
    // as 0. It comes first, so a refused reply writes nothing.
    if (m_Data.size() > 0xFFFF || ! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteU8 (m_Status);
    writer.WriteU8 (m_Format);
    writer.WriteU8 (m_Kind);
    writer.WriteU8 (m_Last);
    writer.WriteU16 ((std::uint16_t)m_Data.size());
    writer.WriteU32 (m_Reference);
    writer.WriteU32 (m_NextOffset);
    return writer.WriteBytes (m_Data.data(), m_Data.size());
}

bool CCPMessage_SM_D_CollectSetupDataReply::Deserialize (CWireReader& reader)
{
    std::uint16_t length = 0;
    // 32 is the base of 18 and the 14 bytes up to the block. GetSize() would add the block this
    // object holds at the moment.
    if (! reader.Require (32) || ! DeserializeNoCheck (reader))
        return false;
    reader.ReadU8 (m_Status);
    reader.ReadU8 (m_Format);
    reader.ReadU8 (m_Kind);
    reader.ReadU8 (m_Last);
    reader.ReadU16 (length);
    reader.ReadU32 (m_Reference);
    reader.ReadU32 (m_NextOffset);
    // The length is the sender's word, so it is compared with what is really there: a message of
    // 40 bytes that claims a block of 9 fails, as only 8 follow the first 32.
    return reader.Ok() && ReadBlock (reader, length, m_Data);
}

bool CCPMessage_SM_D_RestoreSetupDataRequest::SetData (std::uint8_t kind, std::uint32_t reference, std::uint32_t offset,
                                                       std::uint16_t length, bool lastBlock, const std::uint8_t* bytes)
{
    m_Kind = kind;
    m_Reference = reference;
    m_Offset = offset;
    m_Last = lastBlock ? 1 : 0;
    // 1024 bytes still pass and 1025 do not. The block is cleared here because CopyBlock() is not
    // reached.
    if (length > maxBlock)
    {
        m_Data.clear();
        return false;
    }
    return CopyBlock (m_Data, bytes, length);
}

bool CCPMessage_SM_D_RestoreSetupDataRequest::Serialize (CWireWriter& writer) const
{
    // The same limit as on the reading side, so a block that Deserialize() would refuse for its
    // length is not sent.
    if (m_Data.size() > maxBlock || ! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    // The length leads and the kind and last mark close the fixed part, another order than in
    // CollectSetupDataReply.
    writer.WriteU16 ((std::uint16_t)m_Data.size());
    writer.WriteU32 (m_Reference);
    writer.WriteU32 (m_Offset);
    writer.WriteU8 (m_Kind);
    writer.WriteU8 (m_Last);
    return writer.WriteBytes (m_Data.data(), m_Data.size());
}

bool CCPMessage_SM_D_RestoreSetupDataRequest::Deserialize (CWireReader& reader)
{
    std::uint16_t length = 0;
    if (! reader.Require (30) || ! DeserializeNoCheck (reader))
        return false;
    reader.ReadU16 (length);
    reader.ReadU32 (m_Reference);
    reader.ReadU32 (m_Offset);
    reader.ReadU8 (m_Kind);
    reader.ReadU8 (m_Last);
    // Tested before ReadBlock(), so an overlong block is neither copied nor allocated. Fail()
    // marks the reader too, for a caller that looks at the reader and not at the result.
    if (length > maxBlock)
    {
        reader.Fail();
        return false;
    }
    return reader.Ok() && ReadBlock (reader, length, m_Data);
}

bool CCPMessage_SM_D_RestoreSetupDataReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteZeros (2) &&
           writer.WriteU32 (m_Reference) && writer.WriteU32 (m_Offset) && writer.WriteU8 (m_Status);
}

// The two bytes skipped are the zeros Serialize() puts after the base; their value is not looked
// at.
bool CCPMessage_SM_D_RestoreSetupDataReply::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && DeserializeNoCheck (reader) && reader.Skip (2) &&
           reader.ReadU32 (m_Reference) && reader.ReadU32 (m_Offset) && reader.ReadU8 (m_Status);
}

// 28 is the base of 6, the signal with its four arguments at 2 bytes each, and an endpoint of 12.
std::uint32_t CCPMessage_SM_Signal::GetSize() const
{
    return 28 + S::GetUTF8StringSize (m_Text);
}

bool CCPMessage_SM_Signal::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU16 (m_Signal);
    for (const std::uint16_t argument : m_Arguments)
        writer.WriteU16 (argument);
    S::SerializeEndpoint (writer, m_Endpoint);
    return S::SerializeUTF8String (writer, m_Text);
}

bool CCPMessage_SM_Signal::Deserialize (CWireReader& reader)
{
    // These 28 bytes reach up to the text, so the untested reads below cannot run short.
    if (! reader.Require (28) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    reader.ReadU16 (m_Signal);
    for (std::uint16_t& argument : m_Arguments)
        reader.ReadU16 (argument);
    return S::DeserializeEndpoint (reader, m_Endpoint) && S::DeserializeUTF8String (reader, m_Text);
}

bool CCPMessage_SM_ServiceDevice::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU16 (m_Service);
}

bool CCPMessage_SM_ServiceDevice::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU16 (m_Service);
}

// Before the name come 6 bytes of base, 6 of controller and 12 of assignment.
std::uint32_t CCPMessage_SM_AssignController::GetSize() const
{
    return 24 + S::GetUTF8StringSize (m_Name);
}

bool CCPMessage_SM_AssignController::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && m_Controller.Serialize (writer) &&
           m_Assignment.Serialize (writer) && S::SerializeUTF8String (writer, m_Name);
}

bool CCPMessage_SM_AssignController::Deserialize (CWireReader& reader)
{
    return reader.Require (24) && CCPMessage_Generic::Deserialize (reader) && m_Controller.Deserialize (reader) &&
           m_Assignment.Deserialize (reader) && S::DeserializeUTF8String (reader, m_Name);
}

bool CCPMessage_SM_Learn::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && m_Controller.Serialize (writer) && writer.WriteU16 (m_Command);
}

// The controller comes ahead of the command, the reverse of the constructor's arguments.
bool CCPMessage_SM_Learn::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) &&
           m_Controller.Deserialize (reader) && reader.ReadU16 (m_Command);
}

bool CCPMessage_SM_SmartConnectWire::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && m_Device.Serialize (writer);
}

bool CCPMessage_SM_SmartConnectWire::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && m_Device.Deserialize (reader);
}

// The two numbers of each entry are the low bytes of the code in the class: 0x23 and 0x51 for
// 0x10002351. Both places have to agree.
void RegisterSMServiceMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    constexpr std::uint8_t sm = 0x23;
    registry.Register (sm, 0x51, R::Bits::any, &R::Make<CCPMessage_SM_Remote_Destination>);
    registry.Register (sm, 0x52, R::Bits::any, &R::Make<CCPMessage_SM_Remote_GenericChange>);
    registry.Register (sm, 0x60, R::Bits::any, &R::Make<CCPMessage_SM_B_RecordingControl>);
    registry.Register (sm, 0x61, R::Bits::any, &R::Make<CCPMessage_SM_D_RecordingControl>);
    // Request and reply share a number here, so the bits decide which class is made.
    registry.Register (sm, 0x70, R::Bits::request, &R::Make<CCPMessage_SM_D_CollectSetupDataRequest>);
    registry.Register (sm, 0x70, R::Bits::reply, &R::Make<CCPMessage_SM_D_CollectSetupDataReply>);
    registry.Register (sm, 0x71, R::Bits::request, &R::Make<CCPMessage_SM_D_RestoreSetupDataRequest>);
    registry.Register (sm, 0x71, R::Bits::reply, &R::Make<CCPMessage_SM_D_RestoreSetupDataReply>);
    // Both codes lead to one class, since the addressed and the broadcast form have the same
    // layout.
    registry.Register (sm, 0x80, R::Bits::any, &R::Make<CCPMessage_SM_Signal>);
    registry.Register (sm, 0x81, R::Bits::any, &R::Make<CCPMessage_SM_Signal>);
    registry.Register (sm, 0x90, R::Bits::any, &R::Make<CCPMessage_SM_ServiceDevice>);
    registry.Register (sm, 0x91, R::Bits::any, &R::Make<CCPMessage_SM_AssignController>);
    registry.Register (sm, 0x92, R::Bits::any, &R::Make<CCPMessage_SM_Learn>);
    registry.Register (sm, 0x93, R::Bits::any, &R::Make<CCPMessage_SM_SmartConnectWire>);
}

} // namespace CPG
