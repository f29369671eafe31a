#pragma once

#include "chordplex/core/Parameter.h"

#include <memory>

namespace CPCHAI
{

// A continuous value. A relative message carries a signed step from the
// recorded value: mode 1 stops at the ends, mode 2 wraps past them.
class CModifierParameter : public CParameter
{
public:
    // Registered in the handle registry, or null.
    static CModifierParameter* Create (CInput& input, const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                       std::uint16_t attribute1, std::uint16_t attribute2, std::uint16_t attribute3);

    // Mode 0 takes the word as the value.
    static std::uint16_t ApplyStep (std::uint16_t recorded, std::uint16_t word, std::uint16_t relativeMode) noexcept;

    struct SupportedDataType
    {
        std::uint32_t dataType = 0;
        CPNS::Value values[3];
        std::unique_ptr<SupportedDataType> next;
    };

    ~CModifierParameter() override;

    void SetDescription (std::uint16_t valueA, const char* text1, const char* text2, const char* text3,
                         std::uint16_t valueB);
    std::uint32_t AddSupportedDataType (std::uint32_t dataType, const CPNS::Value& v1, const CPNS::Value& v2,
                                        const CPNS::Value& v3) override;
    const SupportedDataType* GetFirstDataType() const noexcept { return m_DataTypes.get(); }
    std::uint16_t GetValueA() const noexcept { return m_ValueA; }
    std::uint16_t GetValueB() const noexcept { return m_ValueB; }
    const CPNS::UTF8String& GetText (int i) const noexcept { return m_Texts[i >= 0 && i < 3 ? i : 0]; }

    void Receive (CBaseAppMessage& message) override;
    std::uint32_t RefreshCurrentModifierValue (std::uint16_t index, const CPNS::Value& value,
                                               const CPNS::UTF8String& text, std::uint16_t attributes) override;

private:
    using CParameter::CParameter;

    CPNS::UTF8String m_Texts[3];
    std::uint16_t m_ValueA = 0;
    std::uint16_t m_ValueB = 0;
    std::unique_ptr<SupportedDataType> m_DataTypes; // newest first
};

} // namespace CPCHAI
