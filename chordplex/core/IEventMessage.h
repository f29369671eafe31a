/*
 * Describes one playable event as a set of fields, some of them optional. Voice id, impulse, tone
 * and wave setting each have an availability test to ask before relying on the matching getters.
 * Impulse and tone can each be written and read either as a 16-bit value or as a MIDI byte.
 */
#pragma once

#include "chordplex/core/IBaseMessage.h"

#include <cstdint>

namespace CPNS
{

// A note-like event: tone, impulse, gate, voice and wave playback.
// Accessors take no lock.
class IEventMessage : public virtual IBaseMessage
{
public:
    ~IEventMessage() override = default;

    virtual std::uint16_t GetProfiles() const = 0;
    virtual void SetTransaction (std::uint16_t transaction) = 0;
    virtual std::uint16_t GetTransaction() const = 0;
    virtual bool IsVoiceIDAvailable() const = 0;
    virtual void SetVoiceID (std::uint16_t voiceID) = 0;
    // 0xFFFE without a voice id.
    virtual std::uint16_t GetVoiceID() const = 0;
    virtual void SetGate (std::uint16_t gate) = 0;
    virtual std::uint16_t GetGate() const = 0;
    // GetMIDIImpulse gives 127 both for full velocity and for a missing impulse; this test tells
    // the two apart.
    virtual bool IsImpulseAvailable() const = 0;
    virtual void SetImpulse (std::uint16_t impulse) = 0;
    virtual std::uint16_t GetImpulse() const = 0;
    virtual void SetMIDIImpulse (std::uint8_t velocity) = 0;
    // 127 without an impulse.
    virtual std::uint8_t GetMIDIImpulse() const = 0;
    virtual bool IsToneAvailable() const = 0;
    virtual void SetTone (std::uint16_t tone) = 0;
    virtual std::uint16_t GetTone() const = 0;
    virtual void SetMIDINote (std::uint8_t note) = 0;
    virtual std::uint8_t GetMIDINote() const = 0;
    virtual bool IsWaveSettingAvailable() const = 0;
    virtual void SetWaveSettingStartPoint (std::uint16_t startPoint) = 0;
    virtual std::uint16_t GetWaveSettingStartPoint() const = 0;
    // One of 0x0000, 0x0800, 0x1000, 0x1800.
    virtual void SetWaveSettingBoundaries (std::uint16_t boundaries) = 0;
    // The four values are the combinations of two bits: 0x0800 | 0x1000 gives 0x1800, while 0x0400
    // lies outside the set.
    virtual std::uint16_t GetWaveSettingBoundaries() const = 0;
    virtual void SetWaveSettingReset (bool reset) = 0;
    virtual bool GetWaveSettingReset() const = 0;
    virtual void SetOffsetTone (bool offset) = 0;
    virtual bool GetOffsetTone() const = 0;
};

} // namespace CPNS
