/*
 * Writes and reads the bodies of three device messages and registers them by kind. Each
 * Deserialize takes the fields in the order its Serialize wrote them, after the generic base has
 * handled its part. The declaration ends in two texts and so varies in length, while the other two
 * messages have a fixed size.
 */
#include "chordplex/runtime/CPMessages_SM_Declaration.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;
} // namespace

std::uint32_t CCPMessage_SM_DeviceDeclarationXXX::GetSize() const
{
    // 60 covers everything before the first text. The name is rounded up to even, as Align (2)
    // does on the wire, so 7 bytes count as 8. The machine name comes last and gets no padding.
    return 60 + ((S::GetUTF8StringSize (m_Name) + 1) & ~1u) + S::GetUTF8StringSize (m_MachineName);
}

bool CCPMessage_SM_DeviceDeclarationXXX::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    m_Device.Serialize (writer);
    m_Parent.Serialize (writer);
    writer.WriteZeros (2);
    for (const std::uint32_t word : m_Words)
        writer.WriteU32 (word);
    S::SerializeUTF8String (writer, m_Name);
    writer.Align (2);
    return S::SerializeUTF8String (writer, m_MachineName);
}

bool CCPMessage_SM_DeviceDeclarationXXX::Deserialize (CWireReader& reader)
{
    // This check spans the whole fixed part, so the reads that follow ignore their results. The
    // texts vary in length and are tested one by one.
    if (! reader.Require (60) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    m_Device.Deserialize (reader);
    m_Parent.Deserialize (reader);
    reader.Skip (2);
    for (std::uint32_t& word : m_Words)
        reader.ReadU32 (word);
    return S::DeserializeUTF8String (reader, m_Name) && reader.Align (2) &&
           S::DeserializeUTF8String (reader, m_MachineName);
}

bool CCPMessage_SM_DeviceDiscarded::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && m_Device.Serialize (writer) && writer.WriteU16 (m_Reason);
}

bool CCPMessage_SM_DeviceDiscarded::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && m_Device.Deserialize (reader) &&
           reader.ReadU16 (m_Reason);
}

bool CCPMessage_SM_DeviceIdentityChanged::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && m_Previous.Serialize (writer) && m_Next.Serialize (writer);
}

bool CCPMessage_SM_DeviceIdentityChanged::Deserialize (CWireReader& reader)
{
    return reader.Require (GetSize()) && CCPMessage_Generic::Deserialize (reader) && m_Previous.Deserialize (reader) &&
           m_Next.Deserialize (reader);
}

void RegisterSMDeclarationMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    // The three declaration kinds share one layout, so one factory serves them all.
    for (const std::uint8_t kind :
         {CCPMessage_SM_DeviceDeclarationXXX::kindDeclared, CCPMessage_SM_DeviceDeclarationXXX::kindModified,
          CCPMessage_SM_DeviceDeclarationXXX::kindThird})
        registry.Register (0x23, kind, R::Bits::any, &R::Make<CCPMessage_SM_DeviceDeclarationXXX>);
    registry.Register (0x23, 0xF2, R::Bits::any, &R::Make<CCPMessage_SM_DeviceDiscarded>);
    registry.Register (0x23, 0xF3, R::Bits::any, &R::Make<CCPMessage_SM_DeviceIdentityChanged>);
}

} // namespace CPG
