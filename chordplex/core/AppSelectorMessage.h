/*
 * Holds one selected position beside the option words, with two extra flags that live as bits in
 * those words and so travel without payload bytes of their own.
 */
#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/ISelectorMessage.h"
#include "chordplex/core/PerformanceMessageAccessors.h"

#include <cstdint>

namespace CPCHAI
{

// A discrete choice: the ten option words and the selected position, 22
// bytes as they travel. Factories: caller holds the API lock; accessors take
// no lock.
class CAppSelectorMessage : public CBaseAppMessage, public CControlMessageAccessors<CPNS::ISelectorMessage>
{
public:
    static constexpr std::uint16_t kObjectType = 0x8202;
    static constexpr std::uint8_t kKind = 3;
    // Ten 16-bit option words make 20 bytes and the position 2 more. WritePayload must fill
    // exactly what GetPayloadSize reports, because the container reserves that much.
    static constexpr std::uint16_t kPayloadSize = 22;

    static CAppSelectorMessage* Create (CCHAICore* core);
    static CAppSelectorMessage* CreateFromPayload (CCHAICore* core, const std::uint8_t* begin, const std::uint8_t* end,
                                                   bool toOutput, bool recordSize);

    CAppSelectorMessage (CCHAICore* core, bool toOutput);

    bool GetProportionalValue() const override { return m_Words.Has (Profile::proportionalValue); }
    // Takes no argument and only switches the bit on; nothing in this class switches it off again.
    void SetProportionalValue() override { m_Words.Write (Profile::proportionalValue, true); }
    void SetGhostValue (bool ghost) override { m_Words.Write (Profile::ghostValue, ghost); }
    bool GetGhostValue() const override { return m_Words.Has (Profile::ghostValue); }
    void SetValue (std::uint16_t value) override { m_Value = value; }
    std::uint16_t GetValue() const override { return m_Value; }

protected:
    std::uint8_t GetKind() const override { return kKind; }
    std::uint16_t GetPayloadSize() const override { return kPayloadSize; }
    bool WritePayload (CPG::CWireWriter& writer) const override;
    bool ReadPayload (CPG::CWireReader& reader) override;

private:
    // Position 0 until SetValue or ReadPayload fills it; no range is checked here.
    std::uint16_t m_Value = 0;
};

} // namespace CPCHAI
