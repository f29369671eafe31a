#pragma once

// Service exchanges about machines rather than devices: machine information,
// the transport addresses a machine sees, and setting the global clock time.

#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/TransportAddress.h"
#include "chordplex/runtime/UTF8String.h"

#include <vector>

namespace CPG
{
class CMessageRegistry;

void RegisterSMMachineMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

class CCPMessage_SM_MachineInformationRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10042320;
    CCPMessage_SM_MachineInformationRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_MachineInformationRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint16_t informationKind) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Kind (informationKind)
    {
    }

    std::uint32_t GetSize() const override { return 30; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetInformationKind() const noexcept { return m_Kind; }
    std::uint16_t GetSecondWord() const noexcept { return m_SecondWord; }
    void SetSecondWord (std::uint16_t word) noexcept { m_SecondWord = word; }
    const CTransportAddress& GetAddress() const noexcept { return m_Address; }
    void SetAddress (const CTransportAddress& address) noexcept { m_Address = address; }

private:
    std::uint16_t m_Kind = 0;
    std::uint16_t m_SecondWord = 0;
    CTransportAddress m_Address;
};

class CCPMessage_SM_MachineInformationReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022320;
    static constexpr std::uint16_t addressMask = 0x0007;
    static constexpr std::uint16_t bodyMask = 0x0FF8;
    // Body kinds (format AND 0xFF8).
    static constexpr std::uint16_t bodyWords = 0x008;
    static constexpr std::uint16_t bodyLongs = 0x010;
    static constexpr std::uint16_t bodyCounters = 0x018;
    static constexpr std::uint16_t bodyCountersToo = 0x020;

    CCPMessage_SM_MachineInformationReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_MachineInformationReply (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint16_t format,
                                           const CTransportAddress& firstAddress) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Format (format), m_First (firstAddress)
    {
    }

    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetFormat() const noexcept { return m_Format; }
    std::uint16_t GetBodyKind() const noexcept { return (std::uint16_t) (m_Format & bodyMask); }
    bool HasSecondAddress() const noexcept;
    const CTransportAddress& GetFirstAddress() const noexcept { return m_First; }
    const CTransportAddress& GetSecondAddress() const noexcept { return m_Second; }
    void SetSecondAddress (const CTransportAddress& address) noexcept { m_Second = address; }
    const CPNS::UTF8String& GetText() const noexcept { return m_Text; }
    void SetText (const CPNS::UTF8String& text);

    // Body kind 0x008: two u32, four u16.
    std::uint32_t GetWord32 (int index) const noexcept { return index >= 0 && index < 6 ? m_Body.words32[index] : 0; }
    std::uint16_t GetWord16 (int index) const noexcept { return index >= 0 && index < 4 ? m_Body.words16[index] : 0; }
    // Body kind 0x010: three u64 and a u16 (the u16 shares GetWord16 (0)).
    std::uint64_t GetWord64 (int index) const noexcept { return index >= 0 && index < 3 ? m_Body.words64[index] : 0; }
    // Body kinds 0x018 and 0x020: six u32, a u16 and a byte.
    std::uint8_t GetByte() const noexcept { return m_Body.byteValue; }
    void SetWord32 (int index, std::uint32_t value) noexcept;
    void SetWord16 (int index, std::uint16_t value) noexcept;
    void SetWord64 (int index, std::uint64_t value) noexcept;
    void SetByte (std::uint8_t value) noexcept { m_Body.byteValue = value; }

private:
    // One storage area for the three body kinds; the fields a kind does not use stay 0.
    struct Body
    {
        std::uint64_t words64[3] = {};
        std::uint32_t words32[6] = {};
        std::uint16_t words16[4] = {};
        std::uint8_t byteValue = 0;
    };

    std::uint16_t m_Format = 0;
    CTransportAddress m_First;
    CTransportAddress m_Second;
    Body m_Body;
    CPNS::UTF8String m_Text;
    mutable std::uint32_t m_Size = 0;
    mutable bool m_SizeStale = true;
};

class CCPMessage_SM_MachineNeighbourhoodRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10042331;
    CCPMessage_SM_MachineNeighbourhoodRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_MachineNeighbourhoodRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint8_t requestByte) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_RequestByte (requestByte)
    {
    }

    std::uint32_t GetSize() const override { return 19; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint8_t GetRequestByte() const noexcept { return m_RequestByte; }

private:
    std::uint8_t m_RequestByte = 0;
};

class CCPMessage_SM_MachineNeighbourhoodReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022331;
    static constexpr std::size_t maxListSize = 255;

    CCPMessage_SM_MachineNeighbourhoodReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_MachineNeighbourhoodReply (std::uint16_t transactionId, const CPNS::DeviceID& device, const CTransportAddress& ownAddress) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Own (ownAddress)
    {
    }

    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    const CTransportAddress& GetOwnAddress() const noexcept { return m_Own; }
    // list 0 or 1; false when that list already holds 255 addresses or memory runs out.
    bool AddAddress (int list, const CTransportAddress& address);
    const std::vector<CTransportAddress>& GetList (int list) const noexcept { return list == 0 ? m_First : m_Second; }

private:
    CTransportAddress m_Own;
    std::vector<CTransportAddress> m_First;
    std::vector<CTransportAddress> m_Second;
};

class CCPMessage_SM_SetGlobalClockTime : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10002340;
    CCPMessage_SM_SetGlobalClockTime() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_SM_SetGlobalClockTime (std::uint64_t time) noexcept : CCPMessage_Generic (messageCode), m_Time (time) {}

    std::uint32_t GetSize() const override { return 16; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint64_t GetTime() const noexcept { return m_Time; }

private:
    std::uint64_t m_Time = 0;
};

} // namespace CPG
