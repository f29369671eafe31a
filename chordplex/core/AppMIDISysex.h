#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/IMIDISysexMessage.h"

#include <cstdint>

namespace CPCHAI
{

// One block of a MIDI system-exclusive message: a last-block byte, a size
// byte and up to 255 bytes. Factories: caller holds the API lock; accessors
// take no lock.
class CAppMIDISysex : public CBaseAppMessage, public CPNS::IMIDISysexMessage
{
public:
    static constexpr std::uint16_t kObjectType = 0x8204;
    static constexpr std::uint8_t kKind = 5;
    static constexpr std::uint16_t kMaxData = 255;
    static constexpr std::uint32_t kResultTooLarge = 11;
    static constexpr std::uint32_t kResultNoData = 6;

    static CAppMIDISysex* Create (CCHAICore* core);
    static CAppMIDISysex* CreateFromPayload (CCHAICore* core, const std::uint8_t* begin, const std::uint8_t* end,
                                             bool toOutput, bool recordSize);

    CAppMIDISysex (CCHAICore* core, bool toOutput);

    bool IsLastBlock() const override { return m_LastBlock != 0; }
    std::uint8_t GetDataSize() const override { return m_Size; }
    const std::uint8_t* GetData() const override { return m_Data; }
    // More than the size byte can say is refused, not cut.
    std::uint32_t SetBlock (std::uint8_t lastBlock, std::uint32_t size, const void* data) override;
    // Builds a block byte by byte; false, with nothing changed, once it holds 255.
    bool AppendByte (std::uint8_t byte) noexcept;
    void SetLastBlock (bool last) noexcept { m_LastBlock = last ? 1 : 0; }

protected:
    std::uint8_t GetKind() const override { return kKind; }
    std::uint16_t GetPayloadSize() const override { return (std::uint16_t) (2 + m_Size); }
    bool WritePayload (CPG::CWireWriter& writer) const override;
    bool ReadPayload (CPG::CWireReader& reader) override;

private:
    std::uint8_t m_LastBlock = 0;
    std::uint8_t m_Size = 0;
    std::uint8_t m_Data[kMaxData] = {};
};

} // namespace CPCHAI
