/*
 * Turns the device enumeration messages into bytes and back, and tells the registry which class
 * answers to each function code. Every Serialize and its Deserialize walk the same layout in the
 * same order behind an 18-byte header handled by the base class, so a change to one needs the same
 * change in the other and in GetSize. In the reply for a found device, the flag byte inside the
 * record decides whether the two trailing texts exist, so the record has to be read before them.
 */
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;

// Builds the record of a start request from a caller's filter. The filter's own flag byte is not
// taken over: the flags come from the five bools alone. A field not copied here keeps its default
// value.
CDeviceDeclarationData Filter (const CDeviceDeclarationData& filter, bool f0, bool f1, bool f2, bool f3,
                               bool f4) noexcept
{
    CDeviceDeclarationData record;
    record.parent = filter.parent;
    for (int i = 0; i < 7; ++i)
        record.words[i] = filter.words[i];
    record.shortWords[0] = filter.shortWords[0];
    record.shortWords[1] = filter.shortWords[1];
    record.longWords[0] = filter.longWords[0];
    record.longWords[1] = filter.longWords[1];
    record.moreShortWords[0] = filter.moreShortWords[0];
    record.moreShortWords[1] = filter.moreShortWords[1];
    // f4 goes to bit 6, not bit 4, so bits 4, 5 and 7 stay clear. With f0, f2 and f4 set the byte
    // is 0x01 + 0x04 + 0x40 = 0x45.
    record.flags =
        (std::uint8_t) ((f0 ? 0x01 : 0) | (f1 ? 0x02 : 0) | (f2 ? 0x04 : 0) | (f3 ? 0x08 : 0) | (f4 ? 0x40 : 0));
    return record;
}
} // namespace

CCPMessage_SM_DeviceEnumerationStartRequest::CCPMessage_SM_DeviceEnumerationStartRequest (
    std::uint32_t code, std::uint16_t transactionId, const CPNS::DeviceID& device, const CDeviceDeclarationData& filter,
    bool f0, bool f1, bool f2, bool f3, bool f4, std::uint8_t flag) noexcept
    : CCPMessage_SM_DeviceEnumerationRequest (code, transactionId, device, Filter (filter, f0, f1, f2, f3, f4), flag)
{
}

bool CCPMessage_SM_DeviceEnumerationRequest::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    // Two zero bytes move the record from offset 18 to 20; Deserialize skips them without looking
    // at their value.
    writer.WriteZeros (2);
    m_Record.Serialize (writer);
    return writer.WriteU8 (m_Flag);
}

bool CCPMessage_SM_DeviceEnumerationRequest::Deserialize (CWireReader& reader)
{
    return reader.Require (wireSize) && DeserializeNoCheck (reader) && reader.Skip (2) &&
           m_Record.Deserialize (reader) && reader.ReadU8 (m_Flag);
}

std::uint32_t CCPMessage_SM_DeviceEnumerationReply::GetSize() const
{
    // The fixed part, up to and including the words; only the texts vary.
    std::uint32_t size = 148;
    // The name is rounded up to an even size to match the Align in Serialize: 7 encoded bytes
    // count as 8, so a reply with just that name has 156 bytes. The machine name comes last and is
    // not rounded.
    if (HasName())
        size += (S::GetUTF8StringSize (m_Name) + 1) & ~1u;
    if (HasMachineName())
        size += S::GetUTF8StringSize (m_MachineName);
    return size;
}

bool CCPMessage_SM_DeviceEnumerationReply::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteZeros (2);
    m_Record.Serialize (writer);
    // The 73-byte record ends at offset 93; three zeros put the device ids that follow at 96.
    writer.WriteZeros (3);
    m_Found.Serialize (writer);
    m_Parent.Serialize (writer);
    for (const std::uint32_t word : m_Words)
        writer.WriteU32 (word);
    if (HasName())
        S::SerializeUTF8String (writer, m_Name);
    // Runs even when no machine name follows, which is why GetSize rounds the name in that case
    // too. Without a name the offset is 148, already even.
    writer.Align (2);
    if (HasMachineName())
        S::SerializeUTF8String (writer, m_MachineName);
    return writer.Ok();
}

bool CCPMessage_SM_DeviceEnumerationReply::Deserialize (CWireReader& reader)
{
    // This one check covers the whole fixed part, so the reads up to the words go without checks
    // of their own.
    if (! reader.Require (148) || ! DeserializeNoCheck (reader))
        return false;
    reader.Skip (2);
    m_Record.Deserialize (reader);
    reader.Skip (3);
    m_Found.Deserialize (reader);
    m_Parent.Deserialize (reader);
    for (std::uint32_t& word : m_Words)
        reader.ReadU32 (word);
    // An object that is read into twice must not keep an old text when the new flags say none is
    // present.
    m_Name.Clear();
    m_MachineName.Clear();
    if (HasName() && ! S::DeserializeUTF8String (reader, m_Name))
        return false;
    if (! reader.Align (2))
        return false;
    if (HasMachineName() && ! S::DeserializeUTF8String (reader, m_MachineName))
        return false;
    return reader.Ok();
}

bool CCPMessage_SM_DeviceEnumerationDoneReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU8 (m_Result);
}

bool CCPMessage_SM_DeviceEnumerationDoneReply::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && DeserializeNoCheck (reader) && reader.ReadU8 (m_Result);
}

void RegisterSMEnumerationMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    // The two numbers are the low two bytes of the class's messageCode: 0x10042310 gives 0x23 and
    // 0x10. No function code here is shared by a request and a reply, so any direction bits will
    // do.
    registry.Register (0x23, 0x10, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationFindFirstRequest>);
    registry.Register (0x23, 0x11, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationFindLastRequest>);
    registry.Register (0x23, 0x12, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationFindNextRequest>);
    registry.Register (0x23, 0x13, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationFindPreviousRequest>);
    registry.Register (0x23, 0x14, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationReply>);
    registry.Register (0x23, 0x15, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationDoneReply>);
}

} // namespace CPG
