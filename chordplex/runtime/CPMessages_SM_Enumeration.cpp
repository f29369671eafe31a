#include "chordplex/runtime/CPMessages_SM_Enumeration.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;

bool Need (CWireReader& reader, std::size_t count) noexcept
{
    if (reader.Remaining() >= count)
        return true;
    reader.Fail();
    return false;
}
} // namespace

CDeviceDeclarationData CDeviceEnumerationFilter::ToRecord() const noexcept
{
    CDeviceDeclarationData record;
    record.parent = parent;
    for (int i = 0; i < 7; ++i)
        record.words[i] = words[i];
    for (int i = 0; i < 2; ++i)
    {
        record.shortWords[i] = shortWords[i];
        record.longWords[i] = longWords[i];
        record.moreShortWords[i] = moreShortWords[i];
    }
    static constexpr std::uint8_t bits[5] = { 0x01, 0x02, 0x04, 0x08, 0x40 };
    for (int i = 0; i < 5; ++i)
        if (flags[i])
            record.flags = (std::uint8_t) (record.flags | bits[i]);
    return record;
}

bool CCPMessage_SM_DeviceEnumerationRequest::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteZeros (2);
    m_Record.Serialize (writer);
    return writer.WriteU8 (m_RequestFlag);
}

bool CCPMessage_SM_DeviceEnumerationRequest::Deserialize (CWireReader& reader)
{
    if (! Need (reader, GetSize()) || ! DeserializeNoCheck (reader))
        return false;
    reader.Skip (2);
    return m_Record.Deserialize (reader) && reader.ReadU8 (m_RequestFlag);
}

std::uint32_t CCPMessage_SM_DeviceEnumerationReply::GetSize() const
{
    std::uint32_t size = fixedSize;
    if (HasName())
        size += (S::GetUTF8StringSize (m_Name) + 1u) & ~1u;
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
    writer.WriteZeros (3);
    S::SerializeDeviceID (writer, m_Found);
    S::SerializeDeviceID (writer, m_FoundParent);
    for (const std::uint32_t word : m_Words)
        writer.WriteU32 (word);
    if (HasName())
        S::SerializeUTF8String (writer, m_Name);
    writer.Align (2);
    if (HasMachineName())
        S::SerializeUTF8String (writer, m_MachineName);
    return writer.Ok();
}

bool CCPMessage_SM_DeviceEnumerationReply::Deserialize (CWireReader& reader)
{
    if (! Need (reader, fixedSize) || ! DeserializeNoCheck (reader))
        return false;
    reader.Skip (2);
    if (! m_Record.Deserialize (reader))
        return false;
    reader.Skip (3);
    S::DeserializeDeviceID (reader, m_Found);
    S::DeserializeDeviceID (reader, m_FoundParent);
    for (std::uint32_t& word : m_Words)
        reader.ReadU32 (word);
    if (! reader.Ok())
        return false;
    m_Name.Clear();
    m_MachineName.Clear();
    if (HasName() && ! (S::DeserializeUTF8String (reader, m_Name) && reader.Align (2)))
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
    return Need (reader, GetSize()) && DeserializeNoCheck (reader) && reader.ReadU8 (m_Result);
}

void RegisterSMEnumerationMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    constexpr std::uint8_t sm = 0x23;
    registry.Register (sm, 0x10, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationFindFirstRequest>);
    registry.Register (sm, 0x11, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationFindLastRequest>);
    registry.Register (sm, 0x12, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationFindNextRequest>);
    registry.Register (sm, 0x13, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationFindPreviousRequest>);
    registry.Register (sm, 0x14, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationReply>);
    registry.Register (sm, 0x15, R::Bits::any, &R::Make<CCPMessage_SM_DeviceEnumerationDoneReply>);
}

} // namespace CPG
