#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/IModifierMessage.h"
#include "chordplex/core/PerformanceMessageAccessors.h"
#include "chordplex/runtime/Value.h"

#include <cstdint>

namespace CPCHAI
{

// A continuous control value: the ten option words and a Value, 32 bytes as
// they travel. Factories: caller holds the API lock; accessors take no lock.
class CAppModifierMessage : public CBaseAppMessage, public CControlMessageAccessors<CPNS::IModifierMessage>
{
public:
    static constexpr std::uint16_t kObjectType = 0x8201;
    static constexpr std::uint8_t kKind = 2;
    static constexpr std::uint16_t kPayloadSize = 32;

    static CAppModifierMessage* Create (CCHAICore* core);
    static CAppModifierMessage* CreateFromPayload (CCHAICore* core, const std::uint8_t* begin, const std::uint8_t* end,
                                                   bool toOutput, bool recordSize);

    CAppModifierMessage (CCHAICore* core, bool toOutput);

    void SetValue (const CPNS::Value& value) override { m_Value = value; }
    CPNS::Value GetValue() const override { return m_Value; }
    // The raw word alone, with type code 0.
    void SetRawValue (std::uint16_t raw) noexcept { m_Value = CPNS::Value (raw, false); }
    std::uint16_t GetRawValue() const noexcept { return m_Value.GetRawValue(); }

protected:
    std::uint8_t GetKind() const override { return kKind; }
    std::uint16_t GetPayloadSize() const override { return kPayloadSize; }
    bool WritePayload (CPG::CWireWriter& writer) const override;
    bool ReadPayload (CPG::CWireReader& reader) override;

private:
    CPNS::Value m_Value;
};

} // namespace CPCHAI
