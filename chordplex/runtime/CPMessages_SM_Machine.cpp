#include "chordplex/runtime/CPMessages_SM_Machine.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

#include <new>

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;
using Reply = CCPMessage_SM_MachineInformationReply;

bool Need (CWireReader& reader, std::size_t count) noexcept
{
    if (reader.Remaining() >= count)
        return true;
    reader.Fail();
    return false;
}

// Bytes of a body before its text.
std::uint32_t BodyFixedSize (std::uint16_t bodyKind) noexcept
{
    switch (bodyKind)
    {
        case Reply::bodyWords:
            return 16;
        case Reply::bodyLongs:
            return 26;
        case Reply::bodyCounters:
        case Reply::bodyCountersToo:
            return 28;
        default:
            return 0;
    }
}

bool ReadList (CWireReader& reader, std::vector<CTransportAddress>& list, std::uint8_t count)
{
    list.clear();
    try
    {
        list.resize (count);
    }
    catch (const std::bad_alloc&)
    {
        reader.Fail();
        return false;
    }
    for (CTransportAddress& address : list)
        if (! address.Deserialize (reader))
            return false;
    return true;
}
} // namespace

bool CCPMessage_SM_MachineInformationRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU16 (m_Kind) && writer.WriteU16 (m_SecondWord) && m_Address.Serialize (writer);
}

bool CCPMessage_SM_MachineInformationRequest::Deserialize (CWireReader& reader)
{
    return Need (reader, 22) && DeserializeNoCheck (reader) && reader.ReadU16 (m_Kind) && reader.ReadU16 (m_SecondWord) && m_Address.Deserialize (reader);
}

bool CCPMessage_SM_MachineInformationReply::HasSecondAddress() const noexcept
{
    const int addresses = m_Format & addressMask;
    return addresses == 1 || addresses == 2;
}

void CCPMessage_SM_MachineInformationReply::SetText (const CPNS::UTF8String& text)
{
    m_Text = text;
    m_SizeStale = true;
}

void CCPMessage_SM_MachineInformationReply::SetWord32 (int index, std::uint32_t value) noexcept
{
    if (index >= 0 && index < 6)
        m_Body.words32[index] = value;
}

void CCPMessage_SM_MachineInformationReply::SetWord16 (int index, std::uint16_t value) noexcept
{
    if (index >= 0 && index < 4)
        m_Body.words16[index] = value;
}

void CCPMessage_SM_MachineInformationReply::SetWord64 (int index, std::uint64_t value) noexcept
{
    if (index >= 0 && index < 3)
        m_Body.words64[index] = value;
}

std::uint32_t CCPMessage_SM_MachineInformationReply::GetSize() const
{
    if (m_SizeStale)
    {
        const std::uint32_t bodyStart = HasSecondAddress() ? 36 : 28;
        m_Size = bodyStart + BodyFixedSize (GetBodyKind()) + S::GetUTF8StringSize (m_Text);
        m_SizeStale = false;
    }
    return m_Size;
}

bool CCPMessage_SM_MachineInformationReply::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteU16 (m_Format);
    m_First.Serialize (writer);
    if (HasSecondAddress())
        m_Second.Serialize (writer);
    writer.Align (4);
    switch (GetBodyKind())
    {
        case bodyWords:
            for (int i = 0; i < 2; ++i)
                writer.WriteU32 (m_Body.words32[i]);
            for (const std::uint16_t word : m_Body.words16)
                writer.WriteU16 (word);
            break;
        case bodyLongs:
            for (const std::uint64_t word : m_Body.words64)
                writer.WriteU64 (word);
            writer.WriteU16 (m_Body.words16[0]);
            break;
        case bodyCounters:
        case bodyCountersToo:
            for (const std::uint32_t word : m_Body.words32)
                writer.WriteU32 (word);
            writer.WriteU16 (m_Body.words16[0]);
            writer.WriteU8 (m_Body.byteValue);
            writer.WriteZeros (1);
            break;
        default:
            break;
    }
    return S::SerializeUTF8String (writer, m_Text);
}

bool CCPMessage_SM_MachineInformationReply::Deserialize (CWireReader& reader)
{
    m_SizeStale = true;
    if (! Need (reader, 20) || ! DeserializeNoCheck (reader) || ! reader.ReadU16 (m_Format) || ! m_First.Deserialize (reader))
        return false;
    if (HasSecondAddress() && ! m_Second.Deserialize (reader))
        return false;
    if (! reader.Align (4) || ! Need (reader, BodyFixedSize (GetBodyKind())))
        return false;
    m_Body = Body();
    switch (GetBodyKind())
    {
        case bodyWords:
            for (int i = 0; i < 2; ++i)
                reader.ReadU32 (m_Body.words32[i]);
            for (std::uint16_t& word : m_Body.words16)
                reader.ReadU16 (word);
            break;
        case bodyLongs:
            for (std::uint64_t& word : m_Body.words64)
                reader.ReadU64 (word);
            reader.ReadU16 (m_Body.words16[0]);
            break;
        case bodyCounters:
        case bodyCountersToo:
            for (std::uint32_t& word : m_Body.words32)
                reader.ReadU32 (word);
            reader.ReadU16 (m_Body.words16[0]);
            reader.ReadU8 (m_Body.byteValue);
            reader.Skip (1);
            break;
        default:
            break;
    }
    return reader.Ok() && S::DeserializeUTF8String (reader, m_Text);
}

bool CCPMessage_SM_MachineNeighbourhoodRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU8 (m_RequestByte);
}

bool CCPMessage_SM_MachineNeighbourhoodRequest::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && DeserializeNoCheck (reader) && reader.ReadU8 (m_RequestByte);
}

bool CCPMessage_SM_MachineNeighbourhoodReply::AddAddress (int list, const CTransportAddress& address)
{
    std::vector<CTransportAddress>& target = list == 0 ? m_First : m_Second;
    if ((list != 0 && list != 1) || target.size() >= maxListSize)
        return false;
    try
    {
        target.push_back (address);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

std::uint32_t CCPMessage_SM_MachineNeighbourhoodReply::GetSize() const
{
    return 28 + CTransportAddress::wireSize * (std::uint32_t) (m_First.size() + m_Second.size());
}

bool CCPMessage_SM_MachineNeighbourhoodReply::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    m_Own.Serialize (writer);
    for (const auto* list : { &m_First, &m_Second })
    {
        writer.WriteU8 ((std::uint8_t) list->size());
        for (const CTransportAddress& address : *list)
            address.Serialize (writer);
    }
    return writer.Ok();
}

bool CCPMessage_SM_MachineNeighbourhoodReply::Deserialize (CWireReader& reader)
{
    if (! Need (reader, 27) || ! DeserializeNoCheck (reader) || ! m_Own.Deserialize (reader))
        return false;
    std::uint8_t count = 0;
    // Counts are checked against the bytes left before any list is replaced.
    if (! reader.ReadU8 (count) || ! Need (reader, CTransportAddress::wireSize * count + 1u) || ! ReadList (reader, m_First, count))
        return false;
    return reader.ReadU8 (count) && Need (reader, CTransportAddress::wireSize * count) && ReadList (reader, m_Second, count);
}

bool CCPMessage_SM_SetGlobalClockTime::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteZeros (2) && writer.WriteU64 (m_Time);
}

bool CCPMessage_SM_SetGlobalClockTime::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.Skip (2) && reader.ReadU64 (m_Time);
}

void RegisterSMMachineMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    constexpr std::uint8_t sm = 0x23;
    registry.Register (sm, 0x20, R::Bits::request, &R::Make<CCPMessage_SM_MachineInformationRequest>);
    registry.Register (sm, 0x20, R::Bits::reply, &R::Make<CCPMessage_SM_MachineInformationReply>);
    registry.Register (sm, 0x31, R::Bits::request, &R::Make<CCPMessage_SM_MachineNeighbourhoodRequest>);
    registry.Register (sm, 0x31, R::Bits::reply, &R::Make<CCPMessage_SM_MachineNeighbourhoodReply>);
    // The set-global-clock-time message is written only: a CHAI never reads it.
}

} // namespace CPG
