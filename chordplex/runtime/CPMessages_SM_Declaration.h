/*
 * Holds notices about remote devices as message objects, filled by a constructor on the sending
 * side and by Deserialize on the receiving side. The fields declared here have no setters. GetSize
 * has to agree with what Serialize writes, so a new field means a change in GetSize, Serialize and
 * Deserialize together.
 */
#pragma once

// Service messages by which the network manager announces remote devices:
// declared, discarded, identity changed.

#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/UTF8String.h"

namespace CPG
{
class CMessageRegistry;

void RegisterSMDeclarationMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

// One class for the three declaration kinds 0xF0, 0xF1 and 0xF4.
class CCPMessage_SM_DeviceDeclarationXXX : public CCPMessage_Generic
{
public:
    // This and the next two kinds are each registered under 0x23; a further kind would need its
    // own entry there.
    static constexpr std::uint8_t kindDeclared = 0xF0;
    static constexpr std::uint8_t kindModified = 0xF1;
    static constexpr std::uint8_t kindThird = 0xF4;

    CCPMessage_SM_DeviceDeclarationXXX() noexcept : CCPMessage_Generic (MessageCode::Make (0, 0x23, kindDeclared)) {}
    // kind is used as given, so pass one of the three constants above. device and parent have the
    // same type, so the compiler accepts them swapped.
    CCPMessage_SM_DeviceDeclarationXXX (std::uint8_t kind, const CPNS::DeviceID& device, const CPNS::DeviceID& parent,
                                        const CDeclarationWords& words, const CPNS::UTF8String& name,
                                        const CPNS::UTF8String& machineName)
        : CCPMessage_Generic (MessageCode::Make (0, 0x23, kind)), m_Device (device), m_Parent (parent), m_Words (words),
          m_Name (name), m_MachineName (machineName)
    {
    }
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }
    const CPNS::DeviceID& GetParent() const noexcept { return m_Parent; }
    const CDeclarationWords& GetWords() const noexcept { return m_Words; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }
    const CPNS::UTF8String& GetMachineName() const noexcept { return m_MachineName; }

private:
    CPNS::DeviceID m_Device;
    CPNS::DeviceID m_Parent;
    CDeclarationWords m_Words{};
    CPNS::UTF8String m_Name;
    CPNS::UTF8String m_MachineName;
};

class CCPMessage_SM_DeviceDiscarded : public CCPMessage_Generic
{
public:
    // The low 16 bits, 0x23F2, repeat the 0x23 and 0xF2 given to the registry, so both places must
    // change together.
    static constexpr std::uint32_t messageCode = 0x100023F2;
    CCPMessage_SM_DeviceDiscarded() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_SM_DeviceDiscarded (const CPNS::DeviceID& device, std::uint16_t reason) noexcept
        : CCPMessage_Generic (messageCode), m_Device (device), m_Reason (reason)
    {
    }
    // 6 bytes of base, 10 of device ID and 2 of reason. The identity message has a second ID and
    // no reason: 6 + 10 + 10 = 26.
    std::uint32_t GetSize() const override { return 18; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }
    std::uint16_t GetReason() const noexcept { return m_Reason; }

private:
    CPNS::DeviceID m_Device;
    std::uint16_t m_Reason = 0;
};

class CCPMessage_SM_DeviceIdentityChanged : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x100023F3;
    CCPMessage_SM_DeviceIdentityChanged() noexcept : CCPMessage_Generic (messageCode) {}
    // previous goes first on the wire. Both IDs have the same type, so a swap compiles and
    // reverses the meaning.
    CCPMessage_SM_DeviceIdentityChanged (const CPNS::DeviceID& previous, const CPNS::DeviceID& next) noexcept
        : CCPMessage_Generic (messageCode), m_Previous (previous), m_Next (next)
    {
    }
    std::uint32_t GetSize() const override { return 26; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetPrevious() const noexcept { return m_Previous; }
    const CPNS::DeviceID& GetNew() const noexcept { return m_Next; }

private:
    CPNS::DeviceID m_Previous;
    CPNS::DeviceID m_Next;
};

} // namespace CPG
