/*
 * Converts the service messages to and from wire bytes and enters their classes in the registry. A
 * Deserialize() starts with Need(), which makes sure the fixed part is there, then reads the base
 * and its own fields in the order Serialize() wrote them. Where single reads are not tested, a
 * later Ok() or the result of the last read stands for them all. Blocks pass through StoreBlock(),
 * whether they come from a caller by SetData() or from a message by ReadBlock(). A changed field
 * therefore touches the write, the read and the size together.
 */
#include "chordplex/runtime/CPMessages_SM_Services.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

#include <new>

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;

// True when at least `count` bytes are left; exactly `count` is enough. Nothing is consumed, so
// the reads that follow start at the same place.
bool Need (CWireReader& reader, std::size_t count) noexcept
{
    if (reader.Remaining() >= count)
        return true;
    // Marks the reader as well as returning false, so a later look at Ok() also shows the short
    // message.
    reader.Fail();
    return false;
}

// Replaces the block by `length` bytes; false when memory runs out (block then empty).
bool StoreBlock (std::vector<std::uint8_t>& block, const std::uint8_t* bytes, std::uint16_t length)
{
    // Comes before the tests, so a refused call also ends with an empty block and no older data
    // remains.
    block.clear();
    // A length of 0 is a valid empty block, with or without a pointer. A null pointer with any
    // other length is refused.
    if (length == 0 || bytes == nullptr)
        return length == 0;
    try
    {
        block.assign (bytes, bytes + length);
    }
    catch (const std::bad_alloc&)
    {
        // When assign() throws, the vector is only promised to be valid, not empty, so it is
        // cleared once more.
        block.clear();
        return false;
    }
    return true;
}

// Reads a block of `length` bytes, refused unless all of them remain.
bool ReadBlock (CWireReader& reader, std::vector<std::uint8_t>& block, std::uint16_t length)
{
    const std::uint8_t* bytes = nullptr;
    // A refused length returns before StoreBlock() is called, so the earlier block is still there.
    if (! reader.ReferBytes (bytes, length))
        return false;
    if (! StoreBlock (block, bytes, length))
    {
        // The bytes were present but could not be stored. Failing the reader makes this count like
        // an incomplete message.
        reader.Fail();
        return false;
    }
    return true;
}
} // namespace

bool CCPMessage_SM_Remote_Destination::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU16 (m_Command);
    writer.WriteU16 (m_Port);
    S::SerializeEndpoint (writer, m_First);
    S::SerializeEndpoint (writer, m_Second);
    // One bit for each endpoint: first disabled and second not gives 0x01, both give 0x03.
    return writer.WriteU8 ((std::uint8_t) ((m_First.disabled ? 0x01 : 0) | (m_Second.disabled ? 0x02 : 0)));
}

bool CCPMessage_SM_Remote_Destination::Deserialize (CWireReader& reader)
{
    // GetSize() can serve as the requirement because no part of this message varies in length.
    if (! Need (reader, GetSize()) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    reader.ReadU16 (m_Command);
    reader.ReadU16 (m_Port);
    S::DeserializeEndpoint (reader, m_First);
    S::DeserializeEndpoint (reader, m_Second);
    std::uint8_t flags = 0;
    // The one read that is tested stands for the four before it. Need() has already seen enough
    // bytes for all of them.
    if (! reader.ReadU8 (flags))
        return false;
    m_First.disabled = (flags & 0x01) != 0;
    m_Second.disabled = (flags & 0x02) != 0;
    return true;
}

// 17 is everything but the name: the base of 6, 2 zero bytes, 4 + 4 for the numbers and 1 for the
// flag behind the name.
std::uint32_t CCPMessage_SM_Remote_GenericChange::GetSize() const
{
    return 17 + S::GetUTF8StringSize (m_Name);
}

bool CCPMessage_SM_Remote_GenericChange::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteZeros (2);
    writer.WriteU32 (m_Value);
    writer.WriteU32 (m_Groups);
    S::SerializeUTF8String (writer, m_Name);
    return writer.WriteU8 (m_Flag);
}

bool CCPMessage_SM_Remote_GenericChange::Deserialize (CWireReader& reader)
{
    // The 17 fixed bytes and one more for the name. GetSize() would not do, as it measures the
    // name from before the read.
    if (! Need (reader, 18) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    reader.Skip (2);
    reader.ReadU32 (m_Value);
    reader.ReadU32 (m_Groups);
    // The flag can only be found once the name has been read, and it was not fully covered by the
    // check above, so both results count.
    return reader.Ok() && S::DeserializeUTF8String (reader, m_Name) && reader.ReadU8 (m_Flag);
}

bool CCPMessage_SM_B_RecordingControl::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU16 (m_Command);
}

bool CCPMessage_SM_B_RecordingControl::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU16 (m_Command);
}

bool CCPMessage_SM_D_RecordingControl::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU16 (m_Command) && writer.WriteU16 (m_Argument);
}

// Needs 10 bytes, so a message with a command but no argument is refused before either field
// changes.
bool CCPMessage_SM_D_RecordingControl::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU16 (m_Command) && reader.ReadU16 (m_Argument);
}

bool CCPMessage_SM_D_CollectSetupDataRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU16 (m_DataKind) && writer.WriteU32 (m_Reference)
           && writer.WriteU32 (m_Offset) && writer.WriteU16 (m_LongestBlock);
}

// One check covers the base of 18 and the 12 bytes of fields; the chain then goes from left to
// right in wire order.
bool CCPMessage_SM_D_CollectSetupDataRequest::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && DeserializeNoCheck (reader) && reader.ReadU16 (m_DataKind) && reader.ReadU32 (m_Reference)
           && reader.ReadU32 (m_Offset) && reader.ReadU16 (m_LongestBlock);
}

// Everything but the block is stored whatever the outcome. A false result therefore means new
// fields with an empty block.
bool CCPMessage_SM_D_CollectSetupDataReply::SetData (std::uint8_t status, std::uint8_t blockFormat, std::uint8_t dataKind, std::uint32_t reference,
                                                     std::uint32_t nextOffset, std::uint16_t length, bool lastBlock, const std::uint8_t* bytes)
{
    m_Status = status;
    m_Format = blockFormat;
    m_DataKind = dataKind;
    m_Reference = reference;
    m_NextOffset = nextOffset;
    m_Last = lastBlock ? 1 : 0;
    return StoreBlock (m_Block, bytes, length);
}

bool CCPMessage_SM_D_CollectSetupDataReply::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteU8 (m_Status);
    writer.WriteU8 (m_Format);
    writer.WriteU8 (m_DataKind);
    writer.WriteU8 (m_Last);
    // The cast loses nothing, because SetData() and Deserialize() both fill the block from a
    // 16-bit length.
    writer.WriteU16 ((std::uint16_t) m_Block.size());
    writer.WriteU32 (m_Reference);
    writer.WriteU32 (m_NextOffset);
    // For an empty block data() may be null; the count is then 0.
    return writer.WriteBytes (m_Block.data(), m_Block.size());
}

bool CCPMessage_SM_D_CollectSetupDataReply::Deserialize (CWireReader& reader)
{
    // Only the part ahead of the block can be required yet, since the block's length is one of the
    // fields still to be read.
    if (! Need (reader, fixedSize) || ! DeserializeNoCheck (reader))
        return false;
    std::uint16_t length = 0;
    reader.ReadU8 (m_Status);
    reader.ReadU8 (m_Format);
    reader.ReadU8 (m_DataKind);
    reader.ReadU8 (m_Last);
    reader.ReadU16 (length);
    reader.ReadU32 (m_Reference);
    reader.ReadU32 (m_NextOffset);
    // Ok() comes first so that `length` is used only if it was really read. ReadBlock() then holds
    // it against the bytes left.
    return reader.Ok() && ReadBlock (reader, m_Block, length);
}

bool CCPMessage_SM_D_RestoreSetupDataRequest::SetData (std::uint8_t dataKind, std::uint32_t reference, std::uint32_t offset, std::uint16_t length,
                                                       bool lastBlock, const std::uint8_t* bytes)
{
    m_DataKind = dataKind;
    m_Reference = reference;
    m_Offset = offset;
    m_Last = lastBlock ? 1 : 0;
    // Compared before StoreBlock(), so an overlong block is dropped whole and not cut to maxBlock:
    // 1025 bytes leave an empty block, not 1024 bytes.
    if (length > maxBlock)
    {
        m_Block.clear();
        return false;
    }
    return StoreBlock (m_Block, bytes, length);
}

bool CCPMessage_SM_D_RestoreSetupDataRequest::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    // Written ahead of the reference, while in the collect reply it follows four single bytes. The
    // two layouts cannot be read by the same code.
    writer.WriteU16 ((std::uint16_t) m_Block.size());
    writer.WriteU32 (m_Reference);
    writer.WriteU32 (m_Offset);
    writer.WriteU8 (m_DataKind);
    writer.WriteU8 (m_Last);
    return writer.WriteBytes (m_Block.data(), m_Block.size());
}

bool CCPMessage_SM_D_RestoreSetupDataRequest::Deserialize (CWireReader& reader)
{
    if (! Need (reader, fixedSize) || ! DeserializeNoCheck (reader))
        return false;
    std::uint16_t length = 0;
    reader.ReadU16 (length);
    reader.ReadU32 (m_Reference);
    reader.ReadU32 (m_Offset);
    reader.ReadU8 (m_DataKind);
    reader.ReadU8 (m_Last);
    // Joins a failed read with a block that is too long, and both leave the reader failed. An
    // overlong block is refused even if all its bytes are there.
    if (! reader.Ok() || length > maxBlock)
    {
        reader.Fail();
        return false;
    }
    return ReadBlock (reader, m_Block, length);
}

void CCPMessage_SM_D_RestoreSetupDataReply::SetResult (std::uint8_t status, std::uint32_t reference, std::uint32_t offset) noexcept
{
    m_Status = status;
    m_Reference = reference;
    m_Offset = offset;
}

bool CCPMessage_SM_D_RestoreSetupDataReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteZeros (2) && writer.WriteU32 (m_Reference) && writer.WriteU32 (m_Offset)
           && writer.WriteU8 (m_Status);
}

// Skip (2) passes over the zeros written behind the base. Without it the reference would be read
// two bytes too early.
bool CCPMessage_SM_D_RestoreSetupDataReply::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && DeserializeNoCheck (reader) && reader.Skip (2) && reader.ReadU32 (m_Reference) && reader.ReadU32 (m_Offset)
           && reader.ReadU8 (m_Status);
}

// The base of 6, 2 for the signal code, 8 for the arguments and 12 for the endpoint make 28; the
// text is added to that.
std::uint32_t CCPMessage_SM_Signal::GetSize() const
{
    return 28 + S::GetUTF8StringSize (m_Text);
}

bool CCPMessage_SM_Signal::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU16 (m_SignalCode);
    // No count is written, so both sides depend on the array having the same number of elements.
    for (const std::uint16_t argument : m_Arguments)
        writer.WriteU16 (argument);
    S::SerializeEndpoint (writer, m_Endpoint);
    return S::SerializeUTF8String (writer, m_Text);
}

bool CCPMessage_SM_Signal::Deserialize (CWireReader& reader)
{
    if (! Need (reader, 28) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    reader.ReadU16 (m_SignalCode);
    for (std::uint16_t& argument : m_Arguments)
        reader.ReadU16 (argument);
    S::DeserializeEndpoint (reader, m_Endpoint);
    // The text lies outside the 28 bytes checked above, so its own read has to succeed as well.
    return reader.Ok() && S::DeserializeUTF8String (reader, m_Text);
}

bool CCPMessage_SM_ServiceDevice::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU16 (m_Service);
}

bool CCPMessage_SM_ServiceDevice::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU16 (m_Service);
}

// 24 bytes lie ahead of the name: base 6, controller 6, assignment 12. A name of 8 wire bytes
// gives 32.
std::uint32_t CCPMessage_SM_AssignController::GetSize() const
{
    return 24 + S::GetUTF8StringSize (m_Name);
}

bool CCPMessage_SM_AssignController::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && m_Controller.Serialize (writer) && m_Assignment.Serialize (writer)
           && S::SerializeUTF8String (writer, m_Name);
}

// The name is read last. If it fails, the controller and the assignment have already been
// replaced, so the message is not to be used after a false result.
bool CCPMessage_SM_AssignController::Deserialize (CWireReader& reader)
{
    return Need (reader, 24) && CCPMessage_Generic::Deserialize (reader) && m_Controller.Deserialize (reader) && m_Assignment.Deserialize (reader)
           && S::DeserializeUTF8String (reader, m_Name);
}

bool CCPMessage_SM_Learn::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && m_Controller.Serialize (writer) && writer.WriteU16 (m_Command);
}

// The command is the last 2 of the 14 bytes, behind the base and the controller.
bool CCPMessage_SM_Learn::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && CCPMessage_Generic::Deserialize (reader) && m_Controller.Deserialize (reader) && reader.ReadU16 (m_Command);
}

bool CCPMessage_SM_SmartConnectWire::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Device);
}

// The 16 bytes required are the base and the device id, so nothing of variable length is left to
// check.
bool CCPMessage_SM_SmartConnectWire::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && CCPMessage_Generic::Deserialize (reader) && S::DeserializeDeviceID (reader, m_Device);
}

// Pairs every number in class 0x23 with the class that reads it. A new message needs an entry here
// as well as its own code.
void RegisterSMServiceMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    constexpr std::uint8_t sm = 0x23;
    registry.Register (sm, 0x51, R::Bits::any, &R::Make<CCPMessage_SM_Remote_Destination>);
    registry.Register (sm, 0x52, R::Bits::any, &R::Make<CCPMessage_SM_Remote_GenericChange>);
    registry.Register (sm, 0x60, R::Bits::any, &R::Make<CCPMessage_SM_B_RecordingControl>);
    registry.Register (sm, 0x61, R::Bits::any, &R::Make<CCPMessage_SM_D_RecordingControl>);
    // 0x70 and 0x71 each appear twice, so the request and reply bits must differ within a pair to
    // keep the entries apart.
    registry.Register (sm, 0x70, R::Bits::request, &R::Make<CCPMessage_SM_D_CollectSetupDataRequest>);
    registry.Register (sm, 0x70, R::Bits::reply, &R::Make<CCPMessage_SM_D_CollectSetupDataReply>);
    registry.Register (sm, 0x71, R::Bits::request, &R::Make<CCPMessage_SM_D_RestoreSetupDataRequest>);
    registry.Register (sm, 0x71, R::Bits::reply, &R::Make<CCPMessage_SM_D_RestoreSetupDataReply>);
    // 0x80 and 0x81 are the addressed and the broadcast signal, read by the same Deserialize().
    registry.Register (sm, 0x80, R::Bits::any, &R::Make<CCPMessage_SM_Signal>);
    registry.Register (sm, 0x81, R::Bits::any, &R::Make<CCPMessage_SM_Signal>);
    registry.Register (sm, 0x90, R::Bits::any, &R::Make<CCPMessage_SM_ServiceDevice>);
    registry.Register (sm, 0x91, R::Bits::any, &R::Make<CCPMessage_SM_AssignController>);
    registry.Register (sm, 0x92, R::Bits::any, &R::Make<CCPMessage_SM_Learn>);
    registry.Register (sm, 0x93, R::Bits::any, &R::Make<CCPMessage_SM_SmartConnectWire>);
}

} // namespace CPG
