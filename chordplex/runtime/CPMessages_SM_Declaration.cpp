#include "chordplex/runtime/CPMessages_SM_Declaration.h"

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

std::uint32_t EvenUp (std::uint32_t n) noexcept
{
    return (n + 1u) & ~1u;
}
} // namespace

std::uint32_t CCPMessage_SM_DeviceDeclarationXXX::GetSize() const
{
    return fixedSize + EvenUp (S::GetUTF8StringSize (m_Name)) + S::GetUTF8StringSize (m_MachineName);
}

bool CCPMessage_SM_DeviceDeclarationXXX::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    S::SerializeDeviceID (writer, m_Device);
    S::SerializeDeviceID (writer, m_Parent);
    writer.WriteZeros (2);
    for (const std::uint32_t word : m_Words)
        writer.WriteU32 (word);
    S::SerializeUTF8String (writer, m_Name);
    writer.Align (2);
    return S::SerializeUTF8String (writer, m_MachineName);
}

bool CCPMessage_SM_DeviceDeclarationXXX::Deserialize (CWireReader& reader)
{
    if (! Need (reader, fixedSize) || ! CCPMessage_Generic::Deserialize (reader))
        return false;
    S::DeserializeDeviceID (reader, m_Device);
    S::DeserializeDeviceID (reader, m_Parent);
    reader.Skip (2);
    for (std::uint32_t& word : m_Words)
        reader.ReadU32 (word);
    return reader.Ok() && S::DeserializeUTF8String (reader, m_Name) && reader.Align (2) && S::DeserializeUTF8String (reader, m_MachineName);
}

bool CCPMessage_SM_DeviceDiscarded::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Device) && writer.WriteU16 (m_Reason);
}

bool CCPMessage_SM_DeviceDiscarded::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && CCPMessage_Generic::Deserialize (reader) && S::DeserializeDeviceID (reader, m_Device) && reader.ReadU16 (m_Reason);
}

bool CCPMessage_SM_DeviceIdentityChanged::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic::Serialize (writer) && S::SerializeDeviceID (writer, m_Previous) && S::SerializeDeviceID (writer, m_Next);
}

bool CCPMessage_SM_DeviceIdentityChanged::Deserialize (CWireReader& reader)
{
    return Need (reader, GetSize()) && CCPMessage_Generic::Deserialize (reader) && S::DeserializeDeviceID (reader, m_Previous)
           && S::DeserializeDeviceID (reader, m_Next);
}

void RegisterSMDeclarationMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    constexpr std::uint8_t sm = 0x23;
    for (const std::uint8_t kind : { CCPMessage_SM_DeviceDeclarationXXX::kindDeclared, CCPMessage_SM_DeviceDeclarationXXX::kindModified,
                                     CCPMessage_SM_DeviceDeclarationXXX::kindDeclaredOther })
        registry.Register (sm, kind, R::Bits::any, &R::Make<CCPMessage_SM_DeviceDeclarationXXX>);
    registry.Register (sm, 0xF2, R::Bits::any, &R::Make<CCPMessage_SM_DeviceDiscarded>);
    registry.Register (sm, 0xF3, R::Bits::any, &R::Make<CCPMessage_SM_DeviceIdentityChanged>);
}

} // namespace CPG
