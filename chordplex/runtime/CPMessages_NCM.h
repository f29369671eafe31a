/*
 * Defines message objects that hold one network-control message each and know its code, its size
 * in bytes and its wire conversion. A sender fills an object through the constructor with
 * arguments and calls Serialize; a receiver starts from the default constructor, which sets only
 * the code, and lets Deserialize fill the rest before the getters are used. Messages about a
 * single device share a base that handles the header and DeviceID, and derived classes append at
 * most one field. The GetSize values are totals kept by hand, so a changed field means changing
 * GetSize, Serialize and Deserialize together.
 */
#pragma once

// The network-control family: traffic between network managers about where
// devices live, presence and duplicate identities. Ten small classes share this pair.

#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/TransportAddress.h"

namespace CPG
{
class CMessageRegistry;

// Adds one entry per concrete message class, ten in all; a new class in this family needs its own
// entry there, with numbers that agree with its messageCode.
void RegisterNCMMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

class CCPMessage_NCM_WhereIsDeviceIDRequest : public CCPMessage_Generic_Reply_Request
{
public:
    // Reads as 0x10 for the family, 0x04 for a request and 0x01 in the low byte for the command.
    // The reply has the same family and command but 0x02 in the second byte.
    static constexpr std::uint32_t messageCode = 0x10041001;
    CCPMessage_NCM_WhereIsDeviceIDRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_NCM_WhereIsDeviceIDRequest (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }
};

class CCPMessage_NCM_WhereIsDeviceIDReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10021001;
    CCPMessage_NCM_WhereIsDeviceIDReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    // The transaction id and first DeviceID go to the base class, which also carries them for the
    // request; only the second DeviceID is stored here.
    CCPMessage_NCM_WhereIsDeviceIDReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                         const CPNS::DeviceID& second) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Second (second)
    {
    }
    // 18 bytes from the base class plus 10 for the second DeviceID. Deserialize requires this
    // amount before reading, so a total that is too small would leave the last field outside the
    // check.
    std::uint32_t GetSize() const override { return 28; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetSecondDeviceId() const noexcept { return m_Second; }

private:
    CPNS::DeviceID m_Second;
};

class CCPMessage_NCM_Ping : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10001002;
    CCPMessage_NCM_Ping() noexcept : CCPMessage_Generic (messageCode) {}
    // The argument order is not the wire order: the address is second here but is written last,
    // after both numbers.
    CCPMessage_NCM_Ping (std::uint8_t byteValue, const CTransportAddress& address, std::uint64_t value64,
                         std::uint32_t value32) noexcept
        : CCPMessage_Generic (messageCode), m_Byte (byteValue), m_Value64 (value64), m_Value32 (value32),
          m_Address (address)
    {
    }
    // 6 header + 1 byte value + 1 zero byte + 8 + 4 + 8 address = 28.
    std::uint32_t GetSize() const override { return 28; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint8_t GetByteValue() const noexcept { return m_Byte; }
    std::uint64_t GetValue64() const noexcept { return m_Value64; }
    std::uint32_t GetValue32() const noexcept { return m_Value32; }
    const CTransportAddress& GetAddress() const noexcept { return m_Address; }

private:
    std::uint8_t m_Byte = 0;
    std::uint64_t m_Value64 = 0;
    std::uint32_t m_Value32 = 0;
    CTransportAddress m_Address;
};

class CCPMessage_NCM_NetworkModified : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10001003;
    CCPMessage_NCM_NetworkModified() noexcept : CCPMessage_Generic (messageCode) {}
    // Packs the three flags into bits 0, 1 and 2. For example true, false, true gives 1 | 4 = 5,
    // for which GetFlag (2) is true and GetFlag (1) is false.
    CCPMessage_NCM_NetworkModified (const CTransportAddress& address, bool flag0, bool flag1, bool flag2) noexcept
        : CCPMessage_Generic (messageCode),
          m_Flags ((std::uint8_t) ((flag0 ? 1 : 0) | (flag1 ? 2 : 0) | (flag2 ? 4 : 0))), m_Address (address)
    {
    }
    // 6 header + 1 flags + 8 address = 15.
    std::uint32_t GetSize() const override { return 15; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    // Returns the byte as it stands. After Deserialize it can have bits above 2 set, since the
    // received value is stored without masking.
    std::uint8_t GetFlags() const noexcept { return m_Flags; }
    // Bit numbers outside 0 to 2 give false, even if the received byte has that bit set. Testing
    // the range first also keeps a negative or oversized number from reaching the shift.
    bool GetFlag (int bit) const noexcept { return bit >= 0 && bit < 3 && (m_Flags & (1 << bit)) != 0; }
    const CTransportAddress& GetAddress() const noexcept { return m_Address; }

private:
    std::uint8_t m_Flags = 0;
    CTransportAddress m_Address;
};

// The classes below begin with a DeviceID at offset 6.
class CCPMessage_NCM_DeviceMessage : public CCPMessage_Generic
{
public:
    // 6 header + 10 DeviceID = 16. A derived class that adds a field must override this, because
    // the shared Deserialize uses the virtual result for its length check.
    std::uint32_t GetSize() const override { return 16; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_Device; }

protected:
    // Protected because this base has no message code of its own; each derived class passes in its
    // messageCode.
    CCPMessage_NCM_DeviceMessage (std::uint32_t code, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic (code), m_Device (device)
    {
    }

private:
    // Private, so derived classes leave reading and writing it to this base and add only what
    // follows it.
    CPNS::DeviceID m_Device;
};

class CCPMessage_NCM_Duplicate_CheckDeviceExists : public CCPMessage_NCM_DeviceMessage
{
public:
    static constexpr std::uint32_t messageCode = 0x10001012;
    CCPMessage_NCM_Duplicate_CheckDeviceExists() noexcept : CCPMessage_NCM_DeviceMessage (messageCode, {}) {}
    CCPMessage_NCM_Duplicate_CheckDeviceExists (const CPNS::DeviceID& device, std::uint8_t flag) noexcept
        : CCPMessage_NCM_DeviceMessage (messageCode, device), m_Flag (flag)
    {
    }
    // The 16 shared bytes plus one for the flag.
    std::uint32_t GetSize() const override { return 17; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint8_t GetFlag() const noexcept { return m_Flag; }

private:
    std::uint8_t m_Flag = 0;
};

class CCPMessage_NCM_Duplicate_DeviceExists : public CCPMessage_NCM_DeviceMessage
{
public:
    static constexpr std::uint32_t messageCode = 0x10001013;
    CCPMessage_NCM_Duplicate_DeviceExists() noexcept : CCPMessage_NCM_DeviceMessage (messageCode, {}) {}
    CCPMessage_NCM_Duplicate_DeviceExists (const CPNS::DeviceID& device, std::uint32_t value) noexcept
        : CCPMessage_NCM_DeviceMessage (messageCode, device), m_Value (value)
    {
    }
    // The 16 shared bytes plus a 32-bit value, which starts directly at offset 16 with no padding.
    std::uint32_t GetSize() const override { return 20; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint32_t GetValue() const noexcept { return m_Value; }

private:
    std::uint32_t m_Value = 0;
};

// Adds no fields, so the inherited size of 16 and both conversions apply unchanged; only the code
// sets it apart from the other messages of that shape.
class CCPMessage_NCM_Duplicate_Restart : public CCPMessage_NCM_DeviceMessage
{
public:
    static constexpr std::uint32_t messageCode = 0x10001014;
    CCPMessage_NCM_Duplicate_Restart() noexcept : CCPMessage_NCM_DeviceMessage (messageCode, {}) {}
    explicit CCPMessage_NCM_Duplicate_Restart (const CPNS::DeviceID& device) noexcept
        : CCPMessage_NCM_DeviceMessage (messageCode, device)
    {
    }
};

class CCPMessage_NCM_Duplicate_Fixed_Mismatch : public CCPMessage_NCM_DeviceMessage
{
public:
    static constexpr std::uint32_t messageCode = 0x10001015;
    CCPMessage_NCM_Duplicate_Fixed_Mismatch() noexcept : CCPMessage_NCM_DeviceMessage (messageCode, {}) {}
    // Explicit, so a bare DeviceID is never silently turned into this message.
    explicit CCPMessage_NCM_Duplicate_Fixed_Mismatch (const CPNS::DeviceID& device) noexcept
        : CCPMessage_NCM_DeviceMessage (messageCode, device)
    {
    }
};

class CCPMessage_NCM_DevicePresenceRequest : public CCPMessage_NCM_DeviceMessage
{
public:
    // Has the request value 0x04 in its second byte, like the WhereIsDeviceID request, but the
    // message carries no transaction id.
    static constexpr std::uint32_t messageCode = 0x10041020;
    CCPMessage_NCM_DevicePresenceRequest() noexcept : CCPMessage_NCM_DeviceMessage (messageCode, {}) {}
    explicit CCPMessage_NCM_DevicePresenceRequest (const CPNS::DeviceID& device) noexcept
        : CCPMessage_NCM_DeviceMessage (messageCode, device)
    {
    }
};

class CCPMessage_NCM_DevicePresenceReply : public CCPMessage_NCM_DeviceMessage
{
public:
    // The reply differs from its request in the command too, 0x21 against 0x20, not just in the
    // second byte. With no transaction id, the DeviceID is what shows which device the answer
    // concerns.
    static constexpr std::uint32_t messageCode = 0x10021021;
    CCPMessage_NCM_DevicePresenceReply() noexcept : CCPMessage_NCM_DeviceMessage (messageCode, {}) {}
    CCPMessage_NCM_DevicePresenceReply (const CPNS::DeviceID& device, bool present) noexcept
        : CCPMessage_NCM_DeviceMessage (messageCode, device), m_Present (present)
    {
    }
    // The 16 shared bytes plus one for the presence value.
    std::uint32_t GetSize() const override { return 17; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    bool IsPresent() const noexcept { return m_Present; }

private:
    // Starts as false, so a default-constructed reply reports the device as absent until
    // Deserialize fills it.
    bool m_Present = false;
};

} // namespace CPG
