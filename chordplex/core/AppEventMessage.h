/*
 * Keeps the whole event in one array of words, which is also the form in which it travels. The
 * accessors pick their word by the index enum, and the profiles word says which values were set.
 * The plain getters for impulse, tone and wave return the stored word without asking, while
 * GetVoiceID and GetMIDIImpulse put a substitute in place of a value that was not set.
 */
#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/IEventMessage.h"
#include "chordplex/runtime/Enums.h"

#include <cstdint>

namespace CPCHAI
{

// A note-like event: nine words, 18 bytes as they travel. Factories: caller
// holds the API lock; accessors take no lock.
class CAppEventMessage : public CBaseAppMessage, public CPNS::IEventMessage
{
public:
    static constexpr std::uint16_t kObjectType = 0x8200;
    static constexpr std::uint8_t kKind = 1;
    // Nine words of two bytes; it has to change together with the index enum below.
    static constexpr std::uint16_t kPayloadSize = 18;
    // What GetVoiceID gives when no voice was set. A voice set to this very value looks the same
    // there; IsVoiceIDAvailable tells them apart.
    static constexpr std::uint16_t kNoVoiceID = 0xFFFE;

    enum Profile : std::uint16_t
    {
        voiceIDAvailable = 0x0001,
        impulseAvailable = 0x0002,
        toneAvailable = 0x0004,
        waveSettingAvailable = 0x0008,
        offsetTone = 0x0010
    };

    static CAppEventMessage* Create (CCHAICore* core);
    static CAppEventMessage* CreateFromPayload (CCHAICore* core, const std::uint8_t* begin, const std::uint8_t* end,
                                                bool toOutput, bool recordSize);

    CAppEventMessage (CCHAICore* core, bool toOutput);

    std::uint16_t GetProfiles() const override { return m_Words[profiles]; }
    void SetTransaction (std::uint16_t transaction) override { m_Words[transactionWord] = transaction; }
    std::uint16_t GetTransaction() const override { return m_Words[transactionWord]; }
    bool IsVoiceIDAvailable() const override { return Has (voiceIDAvailable); }
    void SetVoiceID (std::uint16_t voiceID) override;
    std::uint16_t GetVoiceID() const override { return Has (voiceIDAvailable) ? m_Words[voice] : kNoVoiceID; }
    void SetGate (std::uint16_t gate) override { m_Words[gateWord] = gate; }
    std::uint16_t GetGate() const override { return m_Words[gateWord]; }
    bool IsImpulseAvailable() const override { return Has (impulseAvailable); }
    void SetImpulse (std::uint16_t impulse) override;
    std::uint16_t GetImpulse() const override { return m_Words[impulseWord]; }
    // Moves a 7-bit velocity to the top of the word: 127 becomes 65024. Velocities from 128 on
    // lose their top bit in the cast.
    void SetMIDIImpulse (std::uint8_t velocity) override { SetImpulse ((std::uint16_t) (velocity << 9)); }
    std::uint8_t GetMIDIImpulse() const override;
    bool IsToneAvailable() const override { return Has (toneAvailable); }
    void SetTone (std::uint16_t tone) override;
    std::uint16_t GetTone() const override { return m_Words[toneWord]; }
    // Note 60 becomes 0x7400 + 0x3C00 = 0xB000. Notes up to 139 fit in the word; higher ones wrap
    // around.
    void SetMIDINote (std::uint8_t note) override { SetTone ((std::uint16_t) (kToneOfNote0 + 256 * note)); }
    std::uint8_t GetMIDINote() const override;
    bool IsWaveSettingAvailable() const override { return Has (waveSettingAvailable); }
    void SetWaveSettingStartPoint (std::uint16_t startPoint) override;
    std::uint16_t GetWaveSettingStartPoint() const override { return m_Words[wave] & kStartPointMask; }
    void SetWaveSettingBoundaries (std::uint16_t boundaries) override;
    std::uint16_t GetWaveSettingBoundaries() const override { return m_Words[wave] & kBoundariesMask; }
    void SetWaveSettingReset (bool reset) override;
    bool GetWaveSettingReset() const override { return (m_Words[wave] & kResetBit) != 0; }
    void SetOffsetTone (bool offset) override;
    bool GetOffsetTone() const override { return Has (offsetTone); }
    // Marks beyond the named ones (a note-off that came as a zero velocity sets 0x8000).
    void AddProfileBits (std::uint16_t bits) noexcept { m_Words[profiles] |= bits; }

protected:
    std::uint8_t GetKind() const override { return kKind; }
    std::uint16_t GetPayloadSize() const override { return kPayloadSize; }
    bool WritePayload (CPG::CWireWriter& writer) const override;
    bool ReadPayload (CPG::CWireReader& reader) override;

private:
    // The high byte of a tone grows by one per note and the low byte holds fractions, so 0x7480
    // lies halfway between notes 0 and 1.
    static constexpr std::uint16_t kToneOfNote0 = 0x7400;
    static constexpr std::uint16_t kStartPointMask = 0x07FF;
    static constexpr std::uint16_t kBoundariesMask = CPNS::Enums::EWB_Boundaries3;
    // Lies above the eleven bits of the start point, so both fit in the wave word.
    static constexpr std::uint16_t kResetBit = 0x2000;

    // This is the order on the wire, as the payload methods run through the array from the front.
    // wordCount stays last to give the array its size.
    enum Word
    {
        profiles,
        transactionWord,
        voice,
        toneWord,
        impulseWord,
        gateWord,
        wave,
        // No accessor touches these two: they are zero in a new event and keep what came in with a
        // received one.
        reserved1,
        reserved2,
        wordCount
    };

    bool Has (std::uint16_t bit) const noexcept { return (m_Words[profiles] & bit) != 0; }
    void SetWave (std::uint16_t keepMask, std::uint16_t bits) noexcept;

    std::uint16_t m_Words[wordCount] = {};
};

} // namespace CPCHAI
