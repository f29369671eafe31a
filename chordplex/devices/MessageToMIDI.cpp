/*
 * Turns one application message into the MIDI bytes it stands for, written into the caller's
 * six-byte buffer. EncodeChannel picks the event, modifier or selector encoder by the message's
 * kind, EncodeSystem takes selectors alone, and EncodeSilence needs no message. The result is the
 * number of bytes written; 0 means the buffer was left untouched. Modifier values are 16 bits
 * wide: the top seven bits make the coarse MIDI value and the next seven the fine one. Nothing is
 * kept between calls.
 */
#include "chordplex/devices/MessageToMIDI.h"

#include "chordplex/core/IEventMessage.h"
#include "chordplex/core/IModifierMessage.h"
#include "chordplex/core/ISelectorMessage.h"
#include "chordplex/devices/MIDIMessageNumbers.h"

namespace CPCHAI
{

namespace
{

using namespace MIDIMessageNumbers;

// EncodeEvent accepts this voice as well as the note voices, because the note number is taken from
// the event and not from the voice.
constexpr std::uint16_t kNoEventVoice = 0xFFFE;
constexpr std::uint16_t kNoControlVoice = 0xFFFD;

bool IsNoteVoice (std::uint16_t voice) noexcept
{
    return voice >= kVoiceOfNote0 && voice <= kVoiceOfNote127;
}

std::uint8_t Data (std::uint32_t value) noexcept
{
    // A MIDI byte with its top bit set is read as a status byte, so data is cut to 0-127. Larger
    // values wrap instead of saturating: 130 gives 2.
    return (std::uint8_t) (value & 0x7F);
}

std::uint8_t Three (CMessageToMIDI::Buffer& out, std::uint8_t status, std::uint8_t a, std::uint8_t b) noexcept
{
    out[0] = status;
    out[1] = a;
    out[2] = b;
    return 3;
}

std::uint8_t Two (CMessageToMIDI::Buffer& out, std::uint8_t status, std::uint8_t a) noexcept
{
    out[0] = status;
    out[1] = a;
    return 2;
}

// A controller pair: coarse value then the fine one on number + 32.
std::uint8_t Pair (CMessageToMIDI::Buffer& out, std::uint8_t status, std::uint8_t number, std::uint16_t value) noexcept
{
    // Number 7 with value 0x1234 and status 0xB2 gives B2 07 09 B2 27 0D; the two lowest bits of
    // the value are dropped. The callers keep the number within 0-31, so the fine controller stays
    // within 32-63.
    Three (out, status, number, Data (value >> 9));
    out[3] = status;
    out[4] = (std::uint8_t) (number + 32);
    out[5] = Data (value >> 2);
    return 6;
}

std::uint8_t EncodeEvent (std::uint8_t channel, const CPNS::IEventMessage& event, CMessageToMIDI::Buffer& out) noexcept
{
    if (! event.IsToneAvailable())
        return 0;
    const std::uint16_t voice = event.GetVoiceID();
    if (voice != kNoEventVoice && ! IsNoteVoice (voice))
        return 0;
    const std::uint8_t note = Data (event.GetMIDINote());
    const std::uint8_t impulse = Data (event.GetMIDIImpulse());
    switch (event.GetGate())
    {
        case kGateOff:
            // The mark selects MIDI's other spelling of a note off, a note on with velocity 0; the
            // release impulse is not sent in that form.
            if ((event.GetProfiles() & kZeroVelocityMark) != 0)
                return Three (out, (std::uint8_t) (0x90 | channel), note, 0);
            return Three (out, (std::uint8_t) (0x80 | channel), note, impulse);
        case kGateOn:
            return Three (out, (std::uint8_t) (0x90 | channel), note, impulse);
        default:
            return 0;
    }
}

std::uint8_t EncodeModifier (std::uint8_t channel, const CPNS::IModifierMessage& modifier,
                             CMessageToMIDI::Buffer& out) noexcept
{
    const std::uint16_t number = modifier.GetNumber();
    const std::uint16_t raw = modifier.GetValue().GetRawValue();
    const auto controller = (std::uint8_t) (0xB0 | channel);
    // Pitch bend carries its fine seven bits first: 0x8000 becomes 0 then 64, the MIDI centre.
    if (number == kPitchBend)
        return Three (out, (std::uint8_t) (0xE0 | channel), Data (raw >> 2), Data (raw >> 9));
    if (number == kAftertouch)
    {
        // Without a voice the pressure is for the whole channel and takes two bytes. With a note
        // voice it is for one key, and the low seven bits of the voice ID serve as the key number.
        const std::uint16_t voice = modifier.GetVoiceID();
        if (voice == kNoControlVoice)
            return Two (out, (std::uint8_t) (0xD0 | channel), Data (raw >> 9));
        if (IsNoteVoice (voice))
            return Three (out, (std::uint8_t) (0xA0 | channel), Data (voice), Data (raw >> 9));
        return 0;
    }
    if (number == 0 || (number >= 32 && number <= 119))
        return Three (out, controller, (std::uint8_t)number, Data (raw >> 9));
    // These controllers have a fine partner 32 higher, which is sent only when the source had fine
    // resolution.
    if (number >= 1 && number <= 31)
    {
        if (modifier.GetSourceType() == kFineSourceType)
            return Pair (out, controller, (std::uint8_t)number, raw);
        return Three (out, controller, (std::uint8_t)number, Data (raw >> 9));
    }
    return 0;
}

std::uint8_t EncodeSelector (std::uint8_t channel, const CPNS::ISelectorMessage& selector,
                             CMessageToMIDI::Buffer& out) noexcept
{
    const std::uint16_t number = selector.GetNumber();
    const std::uint16_t value = selector.GetValue();
    const auto controller = (std::uint8_t) (0xB0 | channel);
    // The data byte of these three is fixed at 0, so the selector's value is ignored.
    if (number == 120 || number == 121 || number == 123)
        return Three (out, controller, (std::uint8_t)number, 0);
    if (number == kProgram)
        return Two (out, (std::uint8_t) (0xC0 | channel), Data (value));
    if (number == 0)
    {
        if (selector.GetSourceType() == kFineSourceType)
            return Pair (out, controller, 0, value);
        return Three (out, controller, 0, Data (value));
    }
    if (number == 32 || number == 122 || (number >= 124 && number <= 127))
        return Three (out, controller, (std::uint8_t)number, Data (value));
    return 0;
}

} // namespace

std::uint8_t CMessageToMIDI::EncodeChannel (std::uint8_t channel, CPNS::IBaseMessage& message, Buffer& out) noexcept
{
    // The channel is merged into the status byte with OR, so a larger one would change the command
    // itself: 0x80 | 16 is 0x90, a note on in place of a note off.
    if (channel > 15)
        return 0;
    if (const auto* event = message.ToEventMessage())
        return EncodeEvent (channel, *event, out);
    if (const auto* modifier = message.ToModifierMessage())
        return EncodeModifier (channel, *modifier, out);
    if (const auto* selector = message.ToSelectorMessage())
        return EncodeSelector (channel, *selector, out);
    return 0;
}

std::uint8_t CMessageToMIDI::EncodeSystem (CPNS::IBaseMessage& message, Buffer& out) noexcept
{
    const auto* selector = message.ToSelectorMessage();
    if (selector == nullptr)
        return 0;
    const std::uint16_t value = selector->GetValue();
    switch (selector->GetNumber())
    {
        case kSongSelect:
            return Two (out, 0xF1, Data (value));
        case kSongPosition:
            // The position travels as 14 bits, low seven first: 300 becomes 44 then 2, as 2 * 128
            // + 44 = 300.
            return Three (out, 0xF2, Data (value), Data (value >> 7));
        case kSongSelectAlt:
            return Two (out, 0xF3, Data (value));
        case kTuneRequest:
            out[0] = 0xF6;
            return 1;
        default:
            return 0;
    }
}

std::uint8_t CMessageToMIDI::EncodeSilence (std::uint8_t channel, Buffer& out) noexcept
{
    // An excess channel is masked here, not refused as in EncodeChannel, so six bytes are written
    // for any argument; 16 acts as 0.
    const auto controller = (std::uint8_t) (0xB0 | (channel & 0x0F));
    Three (out, controller, 0x7B, 0);
    out[3] = controller;
    out[4] = 0x79;
    out[5] = 0;
    return 6;
}

} // namespace CPCHAI
