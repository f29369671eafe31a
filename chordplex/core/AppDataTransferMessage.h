#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/IDataTransferMessage.h"

#include <cstdint>

namespace CPCHAI
{

// One numbered block of bulk data: a number, a length and up to 1024 bytes.
// Factories: caller holds the API lock; accessors take no lock.
class CAppDataTransferMessage : public CBaseAppMessage, public CPNS::IDataTransferMessage
{
public:
    static constexpr std::uint16_t kObjectType = 0x8203;
    static constexpr std::uint8_t kKind = 6;
    static constexpr std::uint16_t kBufferSize = 1024;
    static constexpr std::uint32_t kResultTooLarge = 11;
    static constexpr std::uint32_t kResultNoData = 6;

    static CAppDataTransferMessage* Create (CCHAICore* core);
    static CAppDataTransferMessage* CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                       const std::uint8_t* end, bool toOutput, bool recordSize);

    CAppDataTransferMessage (CCHAICore* core, bool toOutput);

    void SetNumber (std::uint16_t number) override { m_Number = number; }
    std::uint16_t GetNumber() const override { return m_Number; }
    std::uint32_t GetSendBufferLength() const override { return kBufferSize; }
    // Blocks may come in any order; the length is the end of the furthest.
    std::uint32_t WriteSendBuffer (std::uint32_t offset, std::uint32_t size, const void* data) override;
    std::uint16_t GetReceiveBufferLength() const override { return m_Length; }
    std::uint16_t ReadReceiveBuffer (std::uint16_t offset, std::uint16_t size, void* buffer) const override;

protected:
    std::uint8_t GetKind() const override { return kKind; }
    std::uint16_t GetPayloadSize() const override { return (std::uint16_t) (4 + m_Length); }
    bool WritePayload (CPG::CWireWriter& writer) const override;
    bool ReadPayload (CPG::CWireReader& reader) override;

private:
    std::uint16_t m_Number = 0;
    std::uint16_t m_Length = 0;
    std::uint8_t m_Data[kBufferSize] = {};
};

} // namespace CPCHAI
