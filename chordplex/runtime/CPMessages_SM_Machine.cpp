/*
 * Turns the machine messages into bytes and back and registers the information and neighbourhood
 * pairs. The information reply is the involved one: its format word, read early, settles whether a
 * second address follows and which body comes before the text, and sizing, writing and reading
 * must all branch on it alike. The neighbourhood reply sends two counted address lists, read and
 * written through a shared pair of helpers. Lengths are checked before a body or a list is read.
 */
#include "chordplex/runtime/CPMessages_SM_Machine.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;

// Gives the bytes of one body, without the text: 2 words and 4 shorts make 16, 3 longs and a short
// 26, and 6 words, a short, a byte and a zero 28. An unknown kind has no body, so its text follows
// the addresses directly. The cases must match the switches in Serialize and Deserialize.
std::uint32_t BodySize (std::uint16_t kind) noexcept
{
    switch (kind)
    {
        case CCPMessage_SM_MachineInformationReply::bodyWordsAndShorts:
            return 16;
        case CCPMessage_SM_MachineInformationReply::bodyLongs:
            return 26;
        case CCPMessage_SM_MachineInformationReply::bodyWords:
        case CCPMessage_SM_MachineInformationReply::bodyWordsToo:
            return 28;
        default:
            return 0;
    }
}

// Reads a count byte and that many addresses. The extra argument is the number of bytes that must
// still follow the list, so that one check covers them as well.
bool ReadList (CWireReader& reader, std::vector<CTransportAddress>& list, std::size_t extra)
{
    std::uint8_t count = 0;
    // With a count of 3 and extra 1 this asks for 3 * 8 + 1 = 25 bytes. The check comes before the
    // list is sized, so a count larger than the data allocates nothing.
    if (! reader.ReadU8 (count) || ! reader.Require ((std::size_t)count * CTransportAddress::wireSize + extra))
        return false;
    // Replaces any earlier contents; a count of 0 leaves an empty list.
    list.assign (count, CTransportAddress());
    for (CTransportAddress& address : list)
        if (! address.Deserialize (reader))
            return false;
    return true;
}

bool WriteList (CWireWriter& writer, const std::vector<CTransportAddress>& list)
{
    // The count travels in one byte: 256 addresses would be written as a count of 0, and the
    // reader would take the address bytes for something else.
    if (list.size() > CCPMessage_SM_MachineNeighbourhoodReply::maxAddresses)
        return false;
    writer.WriteU8 ((std::uint8_t)list.size());
    for (const CTransportAddress& address : list)
        address.Serialize (writer);
    return writer.Ok();
}
} // namespace

bool CCPMessage_SM_MachineInformationRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU16 (m_Kind) &&
           writer.WriteU16 (m_SecondWord) && m_Address.Serialize (writer);
}

bool CCPMessage_SM_MachineInformationRequest::Deserialize (CWireReader& reader)
{
    // The 22 bytes cover the header and the two 16-bit words; the address read reports its own
    // failure.
    return reader.Require (22) && DeserializeNoCheck (reader) && reader.ReadU16 (m_Kind) &&
           reader.ReadU16 (m_SecondWord) && m_Address.Deserialize (reader);
}

std::uint32_t CCPMessage_SM_MachineInformationReply::GetSize() const
{
    // Nothing is padded between body and text. Format 0x011 gives 36 + 26 = 62 bytes before the
    // text.
    return BodyStart() + BodySize (GetBodyKind()) + S::GetUTF8StringSize (m_Text);
}

bool CCPMessage_SM_MachineInformationReply::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteU16 (m_Format);
    m_First.Serialize (writer);
    if (HasSecondAddress())
        m_Second.Serialize (writer);
    // The body starts at offset 28 or 36, both multiples of 4, so counted from the start of the
    // message this adds nothing, and GetSize has no term for it.
    writer.Align (4);
    switch (GetBodyKind())
    {
        case bodyWordsAndShorts:
            writer.WriteU32 (m_Words[0]);
            writer.WriteU32 (m_Words[1]);
            for (const std::uint16_t v : m_Shorts)
                writer.WriteU16 (v);
            break;
        case bodyLongs:
            for (const std::uint64_t v : m_Longs)
                writer.WriteU64 (v);
            writer.WriteU16 (m_Shorts[0]);
            break;
        case bodyWords:
        case bodyWordsToo:
            for (const std::uint32_t v : m_Words)
                writer.WriteU32 (v);
            writer.WriteU16 (m_Shorts[0]);
            writer.WriteU8 (m_Byte);
            // Fills the body up to 28 bytes; the reader skips this byte.
            writer.WriteZeros (1);
            break;
        default:
            break;
    }
    return S::SerializeUTF8String (writer, m_Text);
}

bool CCPMessage_SM_MachineInformationReply::Deserialize (CWireReader& reader)
{
    // 20 bytes reach to the end of the format word, which must be known before the rest of the
    // layout can be.
    if (! reader.Require (20) || ! DeserializeNoCheck (reader) || ! reader.ReadU16 (m_Format) ||
        ! m_First.Deserialize (reader))
        return false;
    if (HasSecondAddress() && ! m_Second.Deserialize (reader))
        return false;
    // Covers the whole body at once, so the reads in the switch are not checked one by one. Fields
    // that the kind does not use keep their earlier values.
    if (! reader.Align (4) || ! reader.Require (BodySize (GetBodyKind())))
        return false;
    switch (GetBodyKind())
    {
        case bodyWordsAndShorts:
            reader.ReadU32 (m_Words[0]);
            reader.ReadU32 (m_Words[1]);
            for (std::uint16_t& v : m_Shorts)
                reader.ReadU16 (v);
            break;
        case bodyLongs:
            for (std::uint64_t& v : m_Longs)
                reader.ReadU64 (v);
            reader.ReadU16 (m_Shorts[0]);
            break;
        case bodyWords:
        case bodyWordsToo:
            for (std::uint32_t& v : m_Words)
                reader.ReadU32 (v);
            reader.ReadU16 (m_Shorts[0]);
            reader.ReadU8 (m_Byte);
            reader.Skip (1);
            break;
        default:
            break;
    }
    return reader.Ok() && S::DeserializeUTF8String (reader, m_Text);
}

bool CCPMessage_SM_MachineNeighbourhoodRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU8 (m_Request);
}

bool CCPMessage_SM_MachineNeighbourhoodRequest::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && DeserializeNoCheck (reader) && reader.ReadU8 (m_Request);
}

bool CCPMessage_SM_MachineNeighbourhoodReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && m_Own.Serialize (writer) &&
           WriteList (writer, m_First) && WriteList (writer, m_Second);
}

bool CCPMessage_SM_MachineNeighbourhoodReply::Deserialize (CWireReader& reader)
{
    // 27 bytes are the header, the own address and the first count. The extra 1 passed for the
    // first list is the second list's count byte; nothing has to follow the second list.
    return reader.Require (27) && DeserializeNoCheck (reader) && m_Own.Deserialize (reader) &&
           ReadList (reader, m_First, 1) && ReadList (reader, m_Second, 0);
}

bool CCPMessage_SM_MachineNeighbourhoodReply::AddToFirstList (const CTransportAddress& address)
{
    // Refusing here keeps the list within what the count byte can express, so WriteList does not
    // fail later on its size.
    if (m_First.size() >= maxAddresses)
        return false;
    m_First.push_back (address);
    return true;
}

bool CCPMessage_SM_MachineNeighbourhoodReply::AddToSecondList (const CTransportAddress& address)
{
    if (m_Second.size() >= maxAddresses)
        return false;
    m_Second.push_back (address);
    return true;
}

bool CCPMessage_SM_SetGlobalClockTime::Serialize (CWireWriter& writer) const
{
    // The header of this base is 6 bytes, so two zeros put the 64-bit time at offset 8.
    return CCPMessage_Generic::Serialize (writer) && writer.WriteZeros (2) && writer.WriteU64 (m_Time);
}

bool CCPMessage_SM_SetGlobalClockTime::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.Skip (2) &&
           reader.ReadU64 (m_Time);
}

void RegisterSMMachineMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    // Request and reply share function code 0x20, so the direction bits must pick the class; with
    // the same bits for both, the two entries could not be told apart. The 0x31 pair works the
    // same way.
    registry.Register (0x23, 0x20, R::Bits::request, &R::Make<CCPMessage_SM_MachineInformationRequest>);
    registry.Register (0x23, 0x20, R::Bits::reply, &R::Make<CCPMessage_SM_MachineInformationReply>);
    registry.Register (0x23, 0x31, R::Bits::request, &R::Make<CCPMessage_SM_MachineNeighbourhoodRequest>);
    registry.Register (0x23, 0x31, R::Bits::reply, &R::Make<CCPMessage_SM_MachineNeighbourhoodReply>);
}

} // namespace CPG
