/*
 * Turns the local-manager messages into bytes and back, and tells the registry which class to
 * build for each message kind. Every Serialize writes the base header first and then the body; its
 * Deserialize must read the same fields in the same order. Fixed layouts demand their full size
 * before reading, while those with a name or text demand at most the fixed part and let the string
 * reader check the rest. A Deserialize that fails may already have overwritten some members, so
 * its message should not be used.
 */
#include "chordplex/runtime/CPMessages_LM.h"

#include "chordplex/runtime/CPMessage_Generic_Reply.h"
#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

#include <cstring>
#include <new>

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;

// Accepts any non-zero byte as true, so 1 and 0xFF read alike. When the byte cannot be read, the
// flag keeps its old value.
bool ReadFlag (CWireReader& reader, bool& flag) noexcept
{
    std::uint8_t value = 0;
    if (! reader.ReadU8 (value))
        return false;
    flag = value != 0;
    return true;
}

// Returns nothing: callers take the outcome from a later write, which relies on the writer
// remembering an earlier failure.
void WriteWords (CWireWriter& writer, const CDeclarationWords& words) noexcept
{
    for (const std::uint32_t word : words)
        writer.WriteU32 (word);
}

// Single reads are not tested; the reader's state after the loop answers for all of them.
bool ReadWords (CWireReader& reader, CDeclarationWords& words) noexcept
{
    for (std::uint32_t& word : words)
        reader.ReadU32 (word);
    return reader.Ok();
}
} // namespace

// The && chain stops at the first failed write, so the device ID is never followed by a flag after
// an error.
bool CCPMessage_LM_RootDeviceDuplicateResolutionRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Device) &&
           writer.WriteU16 (m_Flag);
}

// Requiring the full 18 bytes first rejects a short message before the header is touched.
bool CCPMessage_LM_RootDeviceDuplicateResolutionRequest::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) &&
           S::DeserializeDeviceID (reader, m_Device) && reader.ReadU16 (m_Flag);
}

bool CCPMessage_LM_RootDeviceDuplicateResolutionReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Requested) &&
           S::SerializeDeviceID (writer, m_Resolved) && writer.WriteU16 (m_Result);
}

bool CCPMessage_LM_RootDeviceDuplicateResolutionReply::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) &&
           S::DeserializeDeviceID (reader, m_Requested) && S::DeserializeDeviceID (reader, m_Resolved) &&
           reader.ReadU16 (m_Result);
}

// The fixed 62 bytes are 6 of header, two device IDs of 10, 2 zeros, 32 of declaration words, the
// flag and 1 zero. The name comes on top, its length word included in the string size.
std::uint32_t CCPMessage_LM_DeviceDeclaredOrModified::GetSize() const
{
    return 62 + S::GetUTF8StringSize (m_Name);
}

bool CCPMessage_LM_DeviceDeclaredOrModified::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    S::SerializeDeviceID (writer, m_Device);
    S::SerializeDeviceID (writer, m_Parent);
    // Header and both IDs end at byte 26; the two zeros move the words to offset 28, a multiple of
    // 4. Deserialize skips the same two bytes.
    writer.WriteZeros (2);
    WriteWords (writer, m_Words);
    writer.WriteBool (m_IdentityChanged);
    // Fills byte 61, so that the name starts at offset 62.
    writer.WriteZeros (1);
    return S::SerializeUTF8String (writer, m_Name);
}

bool CCPMessage_LM_DeviceDeclaredOrModified::Deserialize (CWireReader& reader)
{
    // Only the fixed part can be demanded here, since the name's length is not known until its
    // length word is read.
    if (! reader.Require (62) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    S::DeserializeDeviceID (reader, m_Device);
    S::DeserializeDeviceID (reader, m_Parent);
    reader.Skip (2);
    ReadWords (reader, m_Words);
    ReadFlag (reader, m_IdentityChanged);
    reader.Skip (1);
    // Tests the reader first because the results of the reads above were dropped.
    return reader.Ok() && S::DeserializeUTF8String (reader, m_Name);
}

bool CCPMessage_LM_DeviceRemoved::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Device);
}

bool CCPMessage_LM_DeviceRemoved::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) &&
           S::DeserializeDeviceID (reader, m_Device);
}

// The old ID goes first. Both IDs look the same on the wire, so swapping them here or in
// Deserialize would silently reverse the change.
bool CCPMessage_LM_DeviceIdentityChanged::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Previous) &&
           S::SerializeDeviceID (writer, m_Next);
}

bool CCPMessage_LM_DeviceIdentityChanged::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) &&
           S::DeserializeDeviceID (reader, m_Previous) && S::DeserializeDeviceID (reader, m_Next);
}

bool CCPMessage_LM_DeviceLostOrNotFound::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Device) &&
           writer.WriteU16 (m_Reason);
}

bool CCPMessage_LM_DeviceLostOrNotFound::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) &&
           S::DeserializeDeviceID (reader, m_Device) && reader.ReadU16 (m_Reason);
}

// A third device ID adds 10 bytes to the declared message's layout and the 2 filler bytes drop
// out: 62 + 10 - 2 = 70.
std::uint32_t CCPMessage_LM_SubDeviceDeclared::GetSize() const
{
    return 70 + S::GetUTF8StringSize (m_Name);
}

bool CCPMessage_LM_SubDeviceDeclared::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    S::SerializeDeviceID (writer, m_Device);
    S::SerializeDeviceID (writer, m_Parent);
    S::SerializeDeviceID (writer, m_Root);
    // Header and three IDs end at byte 36, already a multiple of 4, so no zeros are needed before
    // the words.
    WriteWords (writer, m_Words);
    writer.WriteBool (m_IdentityChanged);
    writer.WriteZeros (1);
    return S::SerializeUTF8String (writer, m_Name);
}

bool CCPMessage_LM_SubDeviceDeclared::Deserialize (CWireReader& reader)
{
    // The 70 bytes exclude the name, which DeserializeUTF8String has to check for itself.
    if (! reader.Require (70) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    S::DeserializeDeviceID (reader, m_Device);
    S::DeserializeDeviceID (reader, m_Parent);
    S::DeserializeDeviceID (reader, m_Root);
    ReadWords (reader, m_Words);
    ReadFlag (reader, m_IdentityChanged);
    reader.Skip (1);
    return reader.Ok() && S::DeserializeUTF8String (reader, m_Name);
}

CCPMessage_LM_GetVNMInfoReply::CCPMessage_LM_GetVNMInfoReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                              std::uint16_t version,
                                                              const CPNS::UTF8String& machineName,
                                                              const std::uint8_t* extra6)
    : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Version (version),
      m_MachineName (machineName)
{
    // A non-null pointer must lead to at least six readable bytes. With null the member keeps its
    // zeros, and those are sent.
    if (extra6 != nullptr)
        std::memcpy (m_Extra, extra6, sizeof m_Extra);
}

// 18 bytes of request/reply header and 2 of version, then the name and the six extra bytes. With
// an empty name, whose length word alone takes 2, that is 28.
std::uint32_t CCPMessage_LM_GetVNMInfoReply::GetSize() const
{
    return 20 + S::GetUTF8StringSize (m_MachineName) + (std::uint32_t)sizeof m_Extra;
}

bool CCPMessage_LM_GetVNMInfoReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU16 (m_Version) &&
           S::SerializeUTF8String (writer, m_MachineName) && writer.WriteBytes (m_Extra, sizeof m_Extra);
}

bool CCPMessage_LM_GetVNMInfoReply::Deserialize (CWireReader& reader)
{
    // Header, version and the text's length word; the text and the six bytes after it are read when present.
    if (! reader.Require (22) || ! DeserializeNoCheck (reader) || ! reader.ReadU16 (m_Version) ||
        ! S::DeserializeUTF8String (reader, m_MachineName))
        return false;
    // Cleared first so that a message object read twice does not keep the extra bytes of the
    // earlier reply.
    std::memset (m_Extra, 0, sizeof m_Extra);
    // All six or none: with 1 to 5 bytes left nothing is read, the zeros stay and the message is
    // still accepted.
    if (reader.Remaining() >= sizeof m_Extra)
        reader.ReadBytes (m_Extra, sizeof m_Extra);
    return reader.Ok();
}

bool CCPMessage_LM_GlobalSynchronizedClock::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    // Moves the first 64-bit time from offset 6 to offset 8; the second then lies at 16 and the
    // clock word at 24.
    writer.WriteZeros (2);
    writer.WriteU64 (m_Time);
    writer.WriteU64 (m_SecondTime);
    writer.WriteU32 (m_ClockWord);
    writer.WriteBool (m_Restart);
    return writer.WriteBool (m_Reset);
}

bool CCPMessage_LM_GlobalSynchronizedClock::Deserialize (CWireReader& reader)
{
    // With all 30 bytes known to be there, the plain reads below need no single tests.
    if (! reader.Require (GetSize()) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    reader.Skip (2);
    reader.ReadU64 (m_Time);
    reader.ReadU64 (m_SecondTime);
    reader.ReadU32 (m_ClockWord);
    ReadFlag (reader, m_Restart);
    // The last read's result stands for the whole body.
    return ReadFlag (reader, m_Reset);
}

bool CCPMessage_LM_TransportFlowControl::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU8 (m_State);
}

bool CCPMessage_LM_TransportFlowControl::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU8 (m_State);
}

bool CCPMessage_LM_SetGlobalClockTime::Serialize (CWireWriter& writer) const
{
    // The same two filler bytes as in the synchronized clock put the time at offset 8.
    return CCPMessage_Generic::Serialize (writer) && writer.WriteZeros (2) && writer.WriteU64 (m_Time);
}

bool CCPMessage_LM_SetGlobalClockTime::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.Skip (2) &&
           reader.ReadU64 (m_Time);
}

bool CCPMessage_LM_VNMTray_GetInterfacesRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU8 (m_Selector);
}

bool CCPMessage_LM_VNMTray_GetInterfacesRequest::Deserialize (CWireReader& reader)
{
    // The size test has covered the header too, so the variant without a check of its own is
    // enough.
    return reader.Require (GetSize()) && DeserializeNoCheck (reader) && reader.ReadU8 (m_Selector);
}

CCPMessage_LM_VNMTray_GetInterfacesReply::CCPMessage_LM_VNMTray_GetInterfacesReply (
    std::uint16_t transactionId, const CPNS::DeviceID& device, const CTransportInterface* interfaces,
    std::uint16_t count)
    : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
{
    // Copies the items, so the caller's array may go away afterwards. A null pointer gives an
    // empty list whatever the count says.
    if (interfaces != nullptr)
        m_Interfaces.assign (interfaces, interfaces + count);
}

std::uint32_t CCPMessage_LM_VNMTray_GetInterfacesReply::GetSize() const
{
    // 18 bytes of header plus the 2-byte count. Items are asked one by one because each computes
    // its own size.
    std::uint32_t size = 20;
    for (const CTransportInterface& item : m_Interfaces)
        size += item.GetSize();
    return size;
}

bool CCPMessage_LM_VNMTray_GetInterfacesReply::Serialize (CWireWriter& writer) const
{
    // Tested before anything is written: the count field has 16 bits, and 65536 items would
    // otherwise be announced as 0.
    if (m_Interfaces.size() > 0xFFFF || ! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteU16 ((std::uint16_t)m_Interfaces.size());
    for (const CTransportInterface& item : m_Interfaces)
        item.Serialize (writer);
    // Item results are not tested one by one, so the writer's final state decides.
    return writer.Ok();
}

bool CCPMessage_LM_VNMTray_GetInterfacesReply::Deserialize (CWireReader& reader)
{
    std::uint16_t count = 0;
    if (! reader.Require (20) || ! DeserializeNoCheck (reader) || ! reader.ReadU16 (count))
        return false;
    // Each item needs at least fixedSize bytes, so a count of 3 with fewer than 3 * fixedSize
    // bytes left cannot be true. Without this test a tiny message could make the vector allocate
    // up to 65535 items.
    if ((std::size_t)count * CTransportInterface::fixedSize > reader.Remaining())
    {
        reader.Fail();
        return false;
    }
    // Replaces an earlier list completely; a count of 0 leaves it empty.
    m_Interfaces.assign (count, CTransportInterface());
    // A bad item ends the read with the list already at full length: entries before it are filled,
    // those after it still default-made.
    for (CTransportInterface& item : m_Interfaces)
        if (! item.Deserialize (reader))
            return false;
    return true;
}

// The final 1 is the flag byte, which follows the name. Its offset therefore depends on the name's
// length.
std::uint32_t CCPMessage_LM_VNMTray_EthernetInterfaceRequest::GetSize() const
{
    return 18 + S::GetUTF8StringSize (m_Name) + 1;
}

bool CCPMessage_LM_VNMTray_EthernetInterfaceRequest::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && S::SerializeUTF8String (writer, m_Name) &&
           writer.WriteBool (m_Flag);
}

// There is no size demand up front, so the checking form of the base Deserialize is used and each
// later step must report its own shortage.
bool CCPMessage_LM_VNMTray_EthernetInterfaceRequest::Deserialize (CWireReader& reader)
{
    return CCPMessage_Generic_Reply_Request::Deserialize (reader) && S::DeserializeUTF8String (reader, m_Name) &&
           ReadFlag (reader, m_Flag);
}

CCPMessage_LM_VNMTray_AddEthernetInterfaceReply::CCPMessage_LM_VNMTray_AddEthernetInterfaceReply (
    std::uint16_t transactionId, const CPNS::DeviceID& device, bool added, const std::uint8_t* address6) noexcept
    : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Result (added ? 1 : 0)
{
    // A refused interface leaves the address at zeros. It also stays zero when the interface was
    // added but no address was given, so a zero address alone does not mean refusal.
    if (added && address6 != nullptr)
        std::memcpy (m_Address, address6, sizeof m_Address);
}

// The address is written even when nothing was added, which keeps the reply at a constant 25
// bytes.
bool CCPMessage_LM_VNMTray_AddEthernetInterfaceReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU8 (m_Result) &&
           writer.WriteBytes (m_Address, sizeof m_Address);
}

bool CCPMessage_LM_VNMTray_AddEthernetInterfaceReply::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && DeserializeNoCheck (reader) && reader.ReadU8 (m_Result) &&
           reader.ReadBytes (m_Address, sizeof m_Address);
}

// Starts with the preset text, so a reply sent without a SetText call still has well-formed pairs.
CCPMessage_LM_VNMTray_GetStatisticsReply::CCPMessage_LM_VNMTray_GetStatisticsReply (std::uint16_t transactionId,
                                                                                    const CPNS::DeviceID& device)
    : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Text (initialText)
{
}

std::uint32_t CCPMessage_LM_VNMTray_GetStatisticsReply::GetSize() const
{
    return 18 + S::GetUTF8StringSize (m_Text);
}

bool CCPMessage_LM_VNMTray_GetStatisticsReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && S::SerializeUTF8String (writer, m_Text);
}

// Replaces the text with the received one; the length is checked by the string reader, as no
// minimum beyond the header is demanded here.
bool CCPMessage_LM_VNMTray_GetStatisticsReply::Deserialize (CWireReader& reader)
{
    return CCPMessage_Generic_Reply_Request::Deserialize (reader) && S::DeserializeUTF8String (reader, m_Text);
}

bool CCPMessage_LM_VNMTray_GetFitnessReply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU8 (m_Fitness);
}

bool CCPMessage_LM_VNMTray_GetFitnessReply::Deserialize (CWireReader& reader)
{
    // The fitness is taken as received, without a range check.
    return reader.Require (GetSize()) && DeserializeNoCheck (reader) && reader.ReadU8 (m_Fitness);
}

bool CCPMessage_LM_SetFitness::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU8 (m_Fitness);
}

bool CCPMessage_LM_SetFitness::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU8 (m_Fitness);
}

bool CCPMessage_LM_VNMTray_SetTCPIPPort::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && writer.WriteU16 (m_Port);
}

bool CCPMessage_LM_VNMTray_SetTCPIPPort::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && reader.ReadU16 (m_Port);
}

// Ties a family, a kind and the request or reply bits to a factory function. A new message class
// has to be added here, under the same kind as in its messageCode, before the registry can build
// it.
void RegisterLMMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    // The second-lowest byte of this family's message codes: 0x10044220 splits into request bit
    // 0x00040000, family 0x42 and kind 0x20.
    constexpr std::uint8_t lm = 0x42;
    registry.Register (lm, 0x01, R::Bits::any, &R::Make<CCPMessage_LM_RootDeviceDuplicateResolutionRequest>);
    registry.Register (lm, 0x02, R::Bits::any, &R::Make<CCPMessage_LM_RootDeviceDuplicateResolutionReply>);
    registry.Register (lm, 0x03, R::Bits::any, &R::Make<CCPMessage_LM_DeviceDeclaredOrModified>);
    // Same class as kind 0x03: declared and modified share one layout and differ only in the code.
    registry.Register (lm, 0x04, R::Bits::any, &R::Make<CCPMessage_LM_DeviceDeclaredOrModified>);
    registry.Register (lm, 0x05, R::Bits::any, &R::Make<CCPMessage_LM_DeviceRemoved>);
    registry.Register (lm, 0x06, R::Bits::any, &R::Make<CCPMessage_LM_DeviceIdentityChanged>);
    registry.Register (lm, 0x07, R::Bits::any, &R::Make<CCPMessage_LM_DeviceLostOrNotFound>);
    registry.Register (lm, 0x08, R::Bits::any, &R::Make<CCPMessage_LM_SubDeviceDeclared>);
    registry.Register (lm, 0x20, R::Bits::request, &R::Make<CCPMessage_LM_GetVNMInfoRequest>);
    // Request and reply share kind 0x20, so only the bits choose the class. Registering either one
    // as any would blur the two.
    registry.Register (lm, 0x20, R::Bits::reply, &R::Make<CCPMessage_LM_GetVNMInfoReply>);
    registry.Register (lm, 0x21, R::Bits::any, &R::Make<CCPMessage_LM_GlobalSynchronizedClock>);
    registry.Register (lm, 0x22, R::Bits::any, &R::Make<CCPMessage_LM_NetworkModified>);
    registry.Register (lm, 0x30, R::Bits::any, &R::Make<CCPMessage_LM_TransportFlowControl>);
    registry.Register (lm, 0xF0, R::Bits::request, &R::Make<CCPMessage_LM_VNMTray_GetInterfacesRequest>);
    registry.Register (lm, 0xF0, R::Bits::reply, &R::Make<CCPMessage_LM_VNMTray_GetInterfacesReply>);
    registry.Register (lm, 0xF1, R::Bits::request, &R::Make<CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest>);
    registry.Register (lm, 0xF1, R::Bits::reply, &R::Make<CCPMessage_LM_VNMTray_AddEthernetInterfaceReply>);
    registry.Register (lm, 0xF2, R::Bits::request, &R::Make<CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest>);
    // This reply has no class of its own; the general reply class serves for it.
    registry.Register (lm, 0xF2, R::Bits::reply, &R::Make<CCPMessage_Generic_Reply>);
    registry.Register (lm, 0xF3, R::Bits::any, &R::Make<CCPMessage_LM_VNMTray_ResetStatistics>);
    registry.Register (lm, 0xF4, R::Bits::request, &R::Make<CCPMessage_LM_VNMTray_GetStatisticsRequest>);
    registry.Register (lm, 0xF4, R::Bits::reply, &R::Make<CCPMessage_LM_VNMTray_GetStatisticsReply>);
    registry.Register (lm, 0xF5, R::Bits::request, &R::Make<CCPMessage_LM_VNMTray_GetFitnessRequest>);
    registry.Register (lm, 0xF5, R::Bits::reply, &R::Make<CCPMessage_LM_VNMTray_GetFitnessReply>);
    registry.Register (lm, 0xF6, R::Bits::any, &R::Make<CCPMessage_LM_SetFitness>);
    registry.Register (lm, 0xF7, R::Bits::any, &R::Make<CCPMessage_LM_VNMTray_SetTCPIPPort>);
}

} // namespace CPG
