#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/ITextMessage.h"
#include "chordplex/core/PerformanceMessageAccessors.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPCHAI
{

// Mirrors the low seven bits of every byte (bit i to bit 6 - i; bit 7
// cleared) and takes the result as a zero-terminated text. Twice restores
// any text of bytes below 0x80. Any thread; no lock.
CPNS::UTF8String ReverseTextBits (const CPNS::UTF8String& text);
void ReverseTextBitsInto (const CPNS::UTF8String& text, CPNS::UTF8String& result);

// A text for a numbered control: the ten option words, a length and the
// text as stored (mirrored for a password). Factories: caller holds the API
// lock; accessors take no lock.
class CAppTextMessage : public CBaseAppMessage, public CPerformanceMessageAccessors<CPNS::ITextMessage>
{
public:
    static constexpr std::uint16_t kObjectType = 0x8206;
    static constexpr std::uint8_t kKind = 4;
    static constexpr std::uint16_t kFixedSize = 22;

    static CAppTextMessage* Create (CCHAICore* core);
    static CAppTextMessage* CreateFromPayload (CCHAICore* core, const std::uint8_t* begin, const std::uint8_t* end,
                                               bool toOutput, bool recordSize);

    CAppTextMessage (CCHAICore* core, bool toOutput);

    void SetValue (const char* text) override;
    CPNS::UTF8String GetValue() const override;
    void SetPassword (bool password) override { m_Words.Write (Profile::password, password); }
    bool GetPassword() const override { return m_Words.Has (Profile::password); }

    // The text as it travels.
    const CPNS::UTF8String& GetStoredText() const noexcept { return m_Text; }

protected:
    std::uint8_t GetKind() const override { return kKind; }
    std::uint16_t GetPayloadSize() const override;
    bool WritePayload (CPG::CWireWriter& writer) const override;
    bool ReadPayload (CPG::CWireReader& reader) override;

private:
    CPNS::UTF8String m_Text;
};

} // namespace CPCHAI
