#pragma once

#include "chordplex/core/Parameter.h"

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

    void Receive (CBaseAppMessage& message) override;
    std::uint32_t RefreshCurrentModifierValue (std::uint16_t index, const CPNS::Value& value,
                                               const CPNS::UTF8String& text, std::uint16_t attributes) override;

private:
    using CParameter::CParameter;
};

} // namespace CPCHAI
