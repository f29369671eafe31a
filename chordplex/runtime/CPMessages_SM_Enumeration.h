#pragma once

// Enumerating foreign devices through the network manager: a find-first or
// find-last request starts with a filter, find-next or find-previous goes on
// from the position the last reply gave, a done reply ends it.

#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/DeviceDeclarationData.h"
#include "chordplex/runtime/UTF8String.h"

namespace CPG
{
class CMessageRegistry;

void RegisterSMEnumerationMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

// Bits of the enumeration record's flag byte that the reply's texts depend on.
namespace EnumerationFlag
{
constexpr std::uint8_t machineName = 0x01;
constexpr std::uint8_t name = 0x02;
} // namespace EnumerationFlag

// The filter of a start request. The five flags fill flag bits 0 to 3 and 6;
// bits 4 and 5 stay 0.
struct CDeviceEnumerationFilter
{
    CPNS::DeviceID parent;
    std::uint32_t words[7] = {};
    std::uint16_t shortWords[2] = {};
    std::uint32_t longWords[2] = {};
    std::uint16_t moreShortWords[2] = {};
    bool flags[5] = {};

    CDeviceDeclarationData ToRecord() const noexcept;
};

// Request body shared by the four kinds: header, 2 reserved, the record, the request flag.
class CCPMessage_SM_DeviceEnumerationRequest : public CCPMessage_Generic_Reply_Request
{
public:
    std::uint32_t GetSize() const override { return 94; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    const CDeviceDeclarationData& GetRecord() const noexcept { return m_Record; }
    std::uint8_t GetRequestFlag() const noexcept { return m_RequestFlag; }

protected:
    CCPMessage_SM_DeviceEnumerationRequest (std::uint32_t code, std::uint16_t transactionId, const CPNS::DeviceID& device, const CDeviceDeclarationData& record,
                                            std::uint8_t requestFlag) noexcept
        : CCPMessage_Generic_Reply_Request (code, transactionId, device), m_Record (record), m_RequestFlag (requestFlag)
    {
    }

private:
    CDeviceDeclarationData m_Record;
    std::uint8_t m_RequestFlag = 0;
};

class CCPMessage_SM_DeviceEnumerationStartRequest : public CCPMessage_SM_DeviceEnumerationRequest
{
protected:
    CCPMessage_SM_DeviceEnumerationStartRequest (std::uint8_t kind, std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                 const CDeviceEnumerationFilter& filter, std::uint8_t requestFlag) noexcept
        : CCPMessage_SM_DeviceEnumerationRequest (MessageCode::Make (MessageCode::requestBit, 0x23, kind), transactionId, device, filter.ToRecord(), requestFlag)
    {
    }
};

class CCPMessage_SM_DeviceEnumerationContinueRequest : public CCPMessage_SM_DeviceEnumerationRequest
{
protected:
    CCPMessage_SM_DeviceEnumerationContinueRequest (std::uint8_t kind, std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                    const CDeviceDeclarationData& record, std::uint8_t requestFlag) noexcept
        : CCPMessage_SM_DeviceEnumerationRequest (MessageCode::Make (MessageCode::requestBit, 0x23, kind), transactionId, device, record, requestFlag)
    {
    }
};

class CCPMessage_SM_DeviceEnumerationFindFirstRequest : public CCPMessage_SM_DeviceEnumerationStartRequest
{
public:
    static constexpr std::uint32_t messageCode = 0x10042310;
    CCPMessage_SM_DeviceEnumerationFindFirstRequest() noexcept : CCPMessage_SM_DeviceEnumerationFindFirstRequest (0, {}, {}, 0) {}
    CCPMessage_SM_DeviceEnumerationFindFirstRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, const CDeviceEnumerationFilter& filter,
                                                     std::uint8_t requestFlag) noexcept
        : CCPMessage_SM_DeviceEnumerationStartRequest (0x10, transactionId, device, filter, requestFlag)
    {
    }
};

class CCPMessage_SM_DeviceEnumerationFindLastRequest : public CCPMessage_SM_DeviceEnumerationStartRequest
{
public:
    static constexpr std::uint32_t messageCode = 0x10042311;
    CCPMessage_SM_DeviceEnumerationFindLastRequest() noexcept : CCPMessage_SM_DeviceEnumerationFindLastRequest (0, {}, {}, 0) {}
    CCPMessage_SM_DeviceEnumerationFindLastRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, const CDeviceEnumerationFilter& filter,
                                                    std::uint8_t requestFlag) noexcept
        : CCPMessage_SM_DeviceEnumerationStartRequest (0x11, transactionId, device, filter, requestFlag)
    {
    }
};

class CCPMessage_SM_DeviceEnumerationFindNextRequest : public CCPMessage_SM_DeviceEnumerationContinueRequest
{
public:
    static constexpr std::uint32_t messageCode = 0x10042312;
    CCPMessage_SM_DeviceEnumerationFindNextRequest() noexcept : CCPMessage_SM_DeviceEnumerationFindNextRequest (0, {}, {}, 0) {}
    CCPMessage_SM_DeviceEnumerationFindNextRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, const CDeviceDeclarationData& record,
                                                    std::uint8_t requestFlag) noexcept
        : CCPMessage_SM_DeviceEnumerationContinueRequest (0x12, transactionId, device, record, requestFlag)
    {
    }
};

class CCPMessage_SM_DeviceEnumerationFindPreviousRequest : public CCPMessage_SM_DeviceEnumerationContinueRequest
{
public:
    static constexpr std::uint32_t messageCode = 0x10042313;
    CCPMessage_SM_DeviceEnumerationFindPreviousRequest() noexcept : CCPMessage_SM_DeviceEnumerationFindPreviousRequest (0, {}, {}, 0) {}
    CCPMessage_SM_DeviceEnumerationFindPreviousRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, const CDeviceDeclarationData& record,
                                                        std::uint8_t requestFlag) noexcept
        : CCPMessage_SM_DeviceEnumerationContinueRequest (0x13, transactionId, device, record, requestFlag)
    {
    }
};

class CCPMessage_SM_DeviceEnumerationReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022314;
    static constexpr std::uint32_t fixedSize = 148;

    CCPMessage_SM_DeviceEnumerationReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    // The record's flag byte says which of the two texts travel.
    CCPMessage_SM_DeviceEnumerationReply (std::uint16_t transactionId, const CPNS::DeviceID& device, const CDeclarationWords& words,
                                          const CPNS::DeviceID& found, const CPNS::DeviceID& foundParent, const CPNS::UTF8String& name,
                                          const CPNS::UTF8String& machineName, const CDeviceDeclarationData& record)
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Record (record), m_Found (found), m_FoundParent (foundParent),
          m_Words (words), m_Name (name), m_MachineName (machineName)
    {
    }

    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    const CDeviceDeclarationData& GetRecord() const noexcept { return m_Record; }
    const CPNS::DeviceID& GetFoundDevice() const noexcept { return m_Found; }
    const CPNS::DeviceID& GetFoundParent() const noexcept { return m_FoundParent; }
    const CDeclarationWords& GetWords() const noexcept { return m_Words; }
    bool HasName() const noexcept { return (m_Record.flags & EnumerationFlag::name) != 0; }
    bool HasMachineName() const noexcept { return (m_Record.flags & EnumerationFlag::machineName) != 0; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }
    const CPNS::UTF8String& GetMachineName() const noexcept { return m_MachineName; }

private:
    CDeviceDeclarationData m_Record;
    CPNS::DeviceID m_Found;
    CPNS::DeviceID m_FoundParent;
    CDeclarationWords m_Words {};
    CPNS::UTF8String m_Name;
    CPNS::UTF8String m_MachineName;
};

class CCPMessage_SM_DeviceEnumerationDoneReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022315;
    CCPMessage_SM_DeviceEnumerationDoneReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_DeviceEnumerationDoneReply (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint8_t result) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_Result (result)
    {
    }

    std::uint32_t GetSize() const override { return 19; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint8_t GetResult() const noexcept { return m_Result; }

private:
    std::uint8_t m_Result = 0;
};

} // namespace CPG
