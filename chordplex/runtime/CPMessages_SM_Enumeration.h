/*
 * Defines the messages by which one side walks through the devices known to another. A start
 * request carries a filter and a continue request carries a record, yet both have the same 94-byte
 * form, so one base class holds the fields and the byte handling, and the four concrete classes
 * add just a message code and constructors. Each answer is either a found-device reply, whose
 * record can feed the next continue request, or the done reply with its result byte. Default
 * constructors set the code alone and leave the rest to Deserialize.
 */
#pragma once

// Service messages of a device enumeration: start and continue requests,
// one reply per device found, and the reply that ends it.

#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/DeviceDeclarationData.h"
#include "chordplex/runtime/UTF8String.h"

namespace CPG
{
// A forward declaration is enough, since the registry is only passed by reference here.
class CMessageRegistry;

// Must run on a registry before that registry can make these messages from their codes.
void RegisterSMEnumerationMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

// Record flag bits that say which texts an enumeration reply carries.
namespace EnumerationFlag
{
// The bit order is not the wire order: the name, bit 1, is written before the machine name, bit 0.
// Start requests set these two bits through f0 (machine name) and f1 (name).
constexpr std::uint8_t machineName = 0x01;
constexpr std::uint8_t name = 0x02;
} // namespace EnumerationFlag

// The shape shared by the four requests: the record and a request flag.
class CCPMessage_SM_DeviceEnumerationRequest : public CCPMessage_Generic_Reply_Request
{
public:
    // 18 bytes of header, 2 zeros, 73 bytes of record and 1 flag byte make 94. The size is fixed
    // because a request carries no text, even when its record flags have the text bits set.
    static constexpr std::uint32_t wireSize = 94;
    std::uint32_t GetSize() const override { return wireSize; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    // The reference points into the message, so copy the record if it must outlive it.
    const CDeviceDeclarationData& GetRecord() const noexcept { return m_Record; }
    std::uint8_t GetFlag() const noexcept { return m_Flag; }

protected:
    // Protected, so a request is made through a concrete class that supplies its own code. The
    // record is stored as given; any change to its flags has to happen before this call.
    CCPMessage_SM_DeviceEnumerationRequest (std::uint32_t code, std::uint16_t transactionId,
                                            const CPNS::DeviceID& device, const CDeviceDeclarationData& record,
                                            std::uint8_t flag) noexcept
        : CCPMessage_Generic_Reply_Request (code, transactionId, device), m_Record (record), m_Flag (flag)
    {
    }

    CDeviceDeclarationData m_Record;
    // Travels as the last byte of the request and is separate from the flag byte inside the
    // record.
    std::uint8_t m_Flag = 0;
};

// Starts an enumeration: the record is the filter, without a device of its own.
class CCPMessage_SM_DeviceEnumerationStartRequest : public CCPMessage_SM_DeviceEnumerationRequest
{
protected:
    // The five flags fill record flag bits 0 to 3 and 6.
    CCPMessage_SM_DeviceEnumerationStartRequest (std::uint32_t code, std::uint16_t transactionId,
                                                 const CPNS::DeviceID& device, const CDeviceDeclarationData& filter,
                                                 bool f0, bool f1, bool f2, bool f3, bool f4,
                                                 std::uint8_t flag) noexcept;
    // Gives an empty request for Deserialize to fill: transaction 0, a default device and record,
    // flag 0.
    explicit CCPMessage_SM_DeviceEnumerationStartRequest (std::uint32_t code) noexcept
        : CCPMessage_SM_DeviceEnumerationRequest (code, 0, {}, {}, 0)
    {
    }
};

// Continues from the record of the last reply, sent back unchanged.
class CCPMessage_SM_DeviceEnumerationContinueRequest : public CCPMessage_SM_DeviceEnumerationRequest
{
protected:
    using CCPMessage_SM_DeviceEnumerationRequest::CCPMessage_SM_DeviceEnumerationRequest;
    // The inherited constructor takes the record as it is, flags included, whereas a start request
    // rebuilds the flags from bools. This one makes the empty form for reading.
    explicit CCPMessage_SM_DeviceEnumerationContinueRequest (std::uint32_t code) noexcept
        : CCPMessage_SM_DeviceEnumerationRequest (code, 0, {}, {}, 0)
    {
    }
};

// A start request with function code 0x10; layout and byte handling come from the base classes.
class CCPMessage_SM_DeviceEnumerationFindFirstRequest : public CCPMessage_SM_DeviceEnumerationStartRequest
{
public:
    // In this header the upper half is 0x1004 for requests and 0x1002 for replies. The lower half,
    // 0x2310, must agree with the pair 0x23, 0x10 given to the registry.
    static constexpr std::uint32_t messageCode = 0x10042310;
    CCPMessage_SM_DeviceEnumerationFindFirstRequest() noexcept
        : CCPMessage_SM_DeviceEnumerationStartRequest (messageCode)
    {
    }
    // The filter's flag byte is ignored: pass the wanted bits as f0 to f4.
    CCPMessage_SM_DeviceEnumerationFindFirstRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                     const CDeviceDeclarationData& filter, bool f0, bool f1, bool f2,
                                                     bool f3, bool f4, std::uint8_t flag) noexcept
        : CCPMessage_SM_DeviceEnumerationStartRequest (messageCode, transactionId, device, filter, f0, f1, f2, f3, f4,
                                                       flag)
    {
    }
};

// Differs from the find-first request in its code alone, so the receiver tells the two apart by
// function code 0x11.
class CCPMessage_SM_DeviceEnumerationFindLastRequest : public CCPMessage_SM_DeviceEnumerationStartRequest
{
public:
    static constexpr std::uint32_t messageCode = 0x10042311;
    CCPMessage_SM_DeviceEnumerationFindLastRequest() noexcept
        : CCPMessage_SM_DeviceEnumerationStartRequest (messageCode)
    {
    }
    CCPMessage_SM_DeviceEnumerationFindLastRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                    const CDeviceDeclarationData& filter, bool f0, bool f1, bool f2,
                                                    bool f3, bool f4, std::uint8_t flag) noexcept
        : CCPMessage_SM_DeviceEnumerationStartRequest (messageCode, transactionId, device, filter, f0, f1, f2, f3, f4,
                                                       flag)
    {
    }
};

// Takes a whole record in place of a filter and bools, because the record marks the position from
// which to go on.
class CCPMessage_SM_DeviceEnumerationFindNextRequest : public CCPMessage_SM_DeviceEnumerationContinueRequest
{
public:
    static constexpr std::uint32_t messageCode = 0x10042312;
    CCPMessage_SM_DeviceEnumerationFindNextRequest() noexcept
        : CCPMessage_SM_DeviceEnumerationContinueRequest (messageCode)
    {
    }
    // Pass the record from GetRecord of the last reply. Its flags go out again as they are, so the
    // choice of texts made at the start carries over.
    CCPMessage_SM_DeviceEnumerationFindNextRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                    const CDeviceDeclarationData& record, std::uint8_t flag) noexcept
        : CCPMessage_SM_DeviceEnumerationContinueRequest (messageCode, transactionId, device, record, flag)
    {
    }
};

// The same data as the find-next request under function code 0x13; the code alone tells the
// direction.
class CCPMessage_SM_DeviceEnumerationFindPreviousRequest : public CCPMessage_SM_DeviceEnumerationContinueRequest
{
public:
    static constexpr std::uint32_t messageCode = 0x10042313;
    CCPMessage_SM_DeviceEnumerationFindPreviousRequest() noexcept
        : CCPMessage_SM_DeviceEnumerationContinueRequest (messageCode)
    {
    }
    CCPMessage_SM_DeviceEnumerationFindPreviousRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                        const CDeviceDeclarationData& record,
                                                        std::uint8_t flag) noexcept
        : CCPMessage_SM_DeviceEnumerationContinueRequest (messageCode, transactionId, device, record, flag)
    {
    }
};

// Carries one found device: its record, two device ids, a set of words and up to two texts. The
// size varies with the texts, so GetSize must be asked again once the contents change.
class CCPMessage_SM_DeviceEnumerationReply : public CCPMessage_Generic_Reply_Request
{
public:
    // Function code 0x14 differs from those of all four requests, so the transaction id, not the
    // function code, has to link a reply to its request.
    static constexpr std::uint32_t messageCode = 0x10022314;
    CCPMessage_SM_DeviceEnumerationReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    // The record's flag byte decides which texts travel.
    CCPMessage_SM_DeviceEnumerationReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                          const CDeclarationWords& words, const CPNS::DeviceID& found,
                                          const CPNS::DeviceID& parent, const CPNS::UTF8String& name,
                                          const CPNS::UTF8String& machineName, const CDeviceDeclarationData& record)
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Record (record), m_Found (found),
          m_Parent (parent), m_Words (words), m_Name (name), m_MachineName (machineName)
    {
    }
    // At least 148 bytes. Flags 0x03 with a 7-byte name and a 5-byte machine name, both as
    // encoded, give 148 + 8 + 5 = 161.
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    const CDeviceDeclarationData& GetRecord() const noexcept { return m_Record; }
    const CPNS::DeviceID& GetFoundDeviceId() const noexcept { return m_Found; }
    const CPNS::DeviceID& GetParent() const noexcept { return m_Parent; }
    const CDeclarationWords& GetWords() const noexcept { return m_Words; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }
    const CPNS::UTF8String& GetMachineName() const noexcept { return m_MachineName; }

private:
    // Size, writing and reading all ask these two helpers, which keeps them in agreement about
    // which texts exist. A text given to the constructor while its bit is clear stays in the
    // object but is neither counted nor sent.
    bool HasName() const noexcept { return (m_Record.flags & EnumerationFlag::name) != 0; }
    bool HasMachineName() const noexcept { return (m_Record.flags & EnumerationFlag::machineName) != 0; }

    // Read before the texts, because its flags say which of them follow.
    CDeviceDeclarationData m_Record;
    CPNS::DeviceID m_Found;
    CPNS::DeviceID m_Parent;
    CDeclarationWords m_Words{};
    // Empty after a read when its flag bit is clear.
    CPNS::UTF8String m_Name;
    CPNS::UTF8String m_MachineName;
};

// Answers a request with a result byte in place of a device.
class CCPMessage_SM_DeviceEnumerationDoneReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022315;
    CCPMessage_SM_DeviceEnumerationDoneReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_DeviceEnumerationDoneReply (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                              std::uint8_t result) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Result (result)
    {
    }
    // The 18-byte header and the result byte; Deserialize uses this as the least number of bytes
    // it needs.
    std::uint32_t GetSize() const override { return 19; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;
    std::uint8_t GetResult() const noexcept { return m_Result; }

private:
    std::uint8_t m_Result = 0;
};

} // namespace CPG
