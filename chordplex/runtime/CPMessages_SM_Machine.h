/*
 * Defines the messages that ask a machine about itself or its neighbours, and one that carries a
 * clock time. The two questions are request and reply pairs sharing a function code, with a
 * transaction id and a device in their header; the clock message has the shorter generic header
 * and neither of these. A sender builds a message with its constructor, fills optional parts
 * through the setters or the add methods, and then asks for the size and serializes, since both
 * depend on the contents. A receiver starts from the default constructor and calls Deserialize.
 */
#pragma once

// Service messages about machines: information, neighbourhood, and the
// service form of setting the global clock.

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
    // Shares its low half, 0x2320, with the information reply; 0x1004 against 0x1002 in the upper
    // half tells them apart.
    static constexpr std::uint32_t messageCode = 0x10042320;
    CCPMessage_SM_MachineInformationRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_MachineInformationRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                             std::uint16_t kind) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Kind (kind)
    {
    }
    // 18 bytes of header, two 16-bit words and an 8-byte address.
    std::uint32_t GetSize() const override { return 30; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint16_t GetKind() const noexcept { return m_Kind; }
    std::uint16_t GetSecondWord() const noexcept { return m_SecondWord; }
    void SetSecondWord (std::uint16_t word) noexcept { m_SecondWord = word; }
    const CTransportAddress& GetAddress() const noexcept { return m_Address; }
    void SetAddress (const CTransportAddress& address) noexcept { m_Address = address; }

private:
    std::uint16_t m_Kind = 0;
    // Stays 0 unless set: the constructor takes only the kind, so this word and the address are
    // optional extras that are sent in either case.
    std::uint16_t m_SecondWord = 0;
    CTransportAddress m_Address;
};

// Its layout depends on the format word: one or two addresses, then one of
// three bodies, then a text.
class CCPMessage_SM_MachineInformationReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022320;
    // Values of the format word under the mask 0xFF8. They step by 8 because the low three bits
    // belong to the address form.
    static constexpr std::uint16_t bodyWordsAndShorts = 0x008;
    static constexpr std::uint16_t bodyLongs = 0x010;
    static constexpr std::uint16_t bodyWords = 0x018;
    // The same body layout as 0x018; the two values stay distinct in the format word.
    static constexpr std::uint16_t bodyWordsToo = 0x020;

    CCPMessage_SM_MachineInformationReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    // The format is fixed here and has no setter, so it must already fit the body and the second
    // address that the setters will fill.
    CCPMessage_SM_MachineInformationReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                           std::uint16_t format, const CTransportAddress& first) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Format (format), m_First (first)
    {
    }
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetFormat() const noexcept { return m_Format; }
    // Low bits 1 and 2 both mean that a second address follows; 0 and 3 to 7 mean one address.
    // This follows the format word alone, so SetSecondAddress does not by itself cause the address
    // to be sent.
    bool HasSecondAddress() const noexcept { return (m_Format & 7) == 1 || (m_Format & 7) == 2; }
    // Format 0x011 splits into address form 1 and body kind 0x010: two addresses, then the longs.
    // The top four bits are masked off and affect neither choice.
    std::uint16_t GetBodyKind() const noexcept { return (std::uint16_t) (m_Format & 0xFF8); }
    const CTransportAddress& GetFirstAddress() const noexcept { return m_First; }
    const CTransportAddress& GetSecondAddress() const noexcept { return m_Second; }
    void SetSecondAddress (const CTransportAddress& address) noexcept { m_Second = address; }

    // The body's fields by kind: 0x008 two words and four shorts; 0x010 three
    // longs and one short; 0x018 and 0x020 six words, one short and a byte.
    std::uint64_t GetLong (int i) const noexcept { return m_Longs[i]; }
    // The index is not checked. It must be below 6 here, below 3 for longs and below 4 for shorts,
    // and just the fields of the current body kind mean anything.
    std::uint32_t GetWord (int i) const noexcept { return m_Words[i]; }
    std::uint16_t GetShort (int i) const noexcept { return m_Shorts[i]; }
    std::uint8_t GetByte() const noexcept { return m_Byte; }
    // The setters do not look at the format: a value outside the current body kind is stored but
    // not sent.
    void SetLong (int i, std::uint64_t v) noexcept { m_Longs[i] = v; }
    void SetWord (int i, std::uint32_t v) noexcept { m_Words[i] = v; }
    void SetShort (int i, std::uint16_t v) noexcept { m_Shorts[i] = v; }
    void SetByte (std::uint8_t v) noexcept { m_Byte = v; }
    const CPNS::UTF8String& GetText() const noexcept { return m_Text; }
    void SetText (const CPNS::UTF8String& text) { m_Text = text; }

private:
    // Header 18, format word 2 and one address 8 make 28; the second address adds 8.
    std::uint32_t BodyStart() const noexcept { return HasSecondAddress() ? 36 : 28; }

    std::uint16_t m_Format = 0;
    CTransportAddress m_First;
    CTransportAddress m_Second;
    // The bodies share these arrays instead of having a structure each: kind 0x008 uses two of the
    // words and all the shorts, the longer word kinds use six words and the first short.
    std::uint64_t m_Longs[3] = {};
    std::uint32_t m_Words[6] = {};
    std::uint16_t m_Shorts[4] = {};
    std::uint8_t m_Byte = 0;
    CPNS::UTF8String m_Text;
};

// Asks with a single byte; the lists come back in the reply with the same function code, 0x31.
class CCPMessage_SM_MachineNeighbourhoodRequest : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10042331;
    CCPMessage_SM_MachineNeighbourhoodRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_MachineNeighbourhoodRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                               std::uint8_t request) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Request (request)
    {
    }
    std::uint32_t GetSize() const override { return 19; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint8_t GetRequest() const noexcept { return m_Request; }

private:
    std::uint8_t m_Request = 0;
};

// Holds the sender's own address and two lists of addresses, which keep their order on the wire
// and may be empty.
class CCPMessage_SM_MachineNeighbourhoodReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022331;
    // The largest count that fits in the byte written before each list.
    static constexpr std::size_t maxAddresses = 255;
    CCPMessage_SM_MachineNeighbourhoodReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_MachineNeighbourhoodReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                             const CTransportAddress& own) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Own (own)
    {
    }
    // The 28 bytes are the header, the own address and the two count bytes, which are present even
    // for empty lists. Two full lists give 28 + 8 * 510 = 4108.
    std::uint32_t GetSize() const override { return 28u + 8u * (std::uint32_t) (m_First.size() + m_Second.size()); }
    bool Serialize (CWireWriter& writer) const override;
    // Each count is checked against the bytes left before its list is made.
    bool Deserialize (CWireReader& reader) override;
    const CTransportAddress& GetOwnAddress() const noexcept { return m_Own; }
    const std::vector<CTransportAddress>& GetFirstList() const noexcept { return m_First; }
    const std::vector<CTransportAddress>& GetSecondList() const noexcept { return m_Second; }
    // False when the list already holds 255 addresses.
    bool AddToFirstList (const CTransportAddress& address);
    // Has its own limit: a full first list does not reduce the room here.
    bool AddToSecondList (const CTransportAddress& address);

private:
    CTransportAddress m_Own;
    std::vector<CTransportAddress> m_First;
    std::vector<CTransportAddress> m_Second;
};

// Derives from the generic message, so it names no device and has no transaction id by which a
// reply could be matched.
class CCPMessage_SM_SetGlobalClockTime : public CCPMessage_Generic
{
public:
    // The upper half has neither the request bit 0x0004 nor the reply bit 0x0002 seen in the other
    // codes here.
    static constexpr std::uint32_t messageCode = 0x10002340;
    CCPMessage_SM_SetGlobalClockTime() noexcept : CCPMessage_Generic (messageCode) {}
    explicit CCPMessage_SM_SetGlobalClockTime (std::uint64_t time) noexcept
        : CCPMessage_Generic (messageCode), m_Time (time)
    {
    }
    // 6 bytes of header, 2 zeros and the 8-byte time.
    std::uint32_t GetSize() const override { return 16; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint64_t GetTime() const noexcept { return m_Time; }

private:
    std::uint64_t m_Time = 0;
};

} // namespace CPG
