#pragma once

#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/UTF8String.h"

namespace CPG
{

// A health-monitor warning: a code, a level, a title and a text.
// Any thread, no lock; a container owns it once added.
class CCPMessage_HM_Warning : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t messageCode = 0x10006301;

    CCPMessage_HM_Warning() noexcept : CCPMessage_Generic (messageCode) {}
    CCPMessage_HM_Warning (std::uint16_t warningCode, std::uint16_t level, const CPNS::UTF8String& title,
                           const CPNS::UTF8String& text)
        : CCPMessage_Generic (messageCode), m_WarningCode (warningCode), m_Level (level), m_Title (title), m_Text (text)
    {
    }
    CCPMessage_HM_Warning (std::uint16_t warningCode, std::uint16_t level, const char* title, const char* text)
        : CCPMessage_Generic (messageCode), m_WarningCode (warningCode), m_Level (level), m_Title (title), m_Text (text)
    {
    }

    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    // On any failure both codes are 0 and both texts empty.
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetWarningCode() const noexcept { return m_WarningCode; }
    std::uint16_t GetLevel() const noexcept { return m_Level; }
    const CPNS::UTF8String& GetTitle() const noexcept { return m_Title; }
    const CPNS::UTF8String& GetText() const noexcept { return m_Text; }

private:
    std::uint16_t m_WarningCode = 0;
    std::uint16_t m_Level = 0;
    CPNS::UTF8String m_Title;
    CPNS::UTF8String m_Text;
};

} // namespace CPG
