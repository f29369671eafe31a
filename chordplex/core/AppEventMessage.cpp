/*
 * Fills and reads the nine words of an event. The voice, impulse, tone and wave setters store
 * their value and raise the matching bit in the profiles word, so that a receiver can tell a zero
 * that was set from a value that was not. Writing and reading pass the words through in array
 * order, availability bits included.
 */
#include "chordplex/core/AppEventMessage.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

namespace CPCHAI
{

CAppEventMessage::CAppEventMessage (CCHAICore* core, bool toOutput)
    : CBaseAppMessage (kObjectType, core, toOutput, true)
{
}

CAppEventMessage* CAppEventMessage::Create (CCHAICore* core)
{
    return Created<CAppEventMessage> (core);
}

CAppEventMessage* CAppEventMessage::CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                       const std::uint8_t* end, bool toOutput, bool recordSize)
{
    return Received<CAppEventMessage> (core, begin, end, toOutput, recordSize);
}

void CAppEventMessage::SetVoiceID (std::uint16_t voiceID)
{
    m_Words[voice] = voiceID;
    m_Words[profiles] |= voiceIDAvailable;
}

void CAppEventMessage::SetImpulse (std::uint16_t impulse)
{
    m_Words[impulseWord] = impulse;
    m_Words[profiles] |= impulseAvailable;
}

// Undoes the shift in SetMIDIImpulse: 100 is stored as 51200 and comes back as 100. An event
// without an impulse gives full velocity, 127.
std::uint8_t CAppEventMessage::GetMIDIImpulse() const
{
    return Has (impulseAvailable) ? (std::uint8_t) (m_Words[impulseWord] >> 9) : 127;
}

void CAppEventMessage::SetTone (std::uint16_t tone)
{
    m_Words[toneWord] = tone;
    m_Words[profiles] |= toneAvailable;
}

// The tone counts 256 steps per note: 0xB000 gives 0xB0 - 0x74 = 60. Tones below note 0 give 0
// instead of wrapping.
std::uint8_t CAppEventMessage::GetMIDINote() const
{
    const std::uint16_t tone = m_Words[toneWord];
    return tone > kToneOfNote0 ? (std::uint8_t) ((tone >> 8) - (kToneOfNote0 >> 8)) : 0;
}

// keepMask names the bits to keep, so that each wave setting can be changed without clearing the
// rest of the shared word.
void CAppEventMessage::SetWave (std::uint16_t keepMask, std::uint16_t bits) noexcept
{
    m_Words[wave] = (std::uint16_t) ((m_Words[wave] & keepMask) | bits);
    m_Words[profiles] |= waveSettingAvailable;
}

void CAppEventMessage::SetWaveSettingStartPoint (std::uint16_t startPoint)
{
    SetWave ((std::uint16_t)~kStartPointMask, startPoint & kStartPointMask);
}

void CAppEventMessage::SetWaveSettingBoundaries (std::uint16_t boundaries)
{
    SetWave ((std::uint16_t)~kBoundariesMask, boundaries & kBoundariesMask);
}

void CAppEventMessage::SetWaveSettingReset (bool reset)
{
    SetWave ((std::uint16_t)~kResetBit, reset ? kResetBit : 0);
}

void CAppEventMessage::SetOffsetTone (bool offset)
{
    // A profiles bit with no value word behind it, so it is cleared as well as set.
    m_Words[profiles] = (std::uint16_t) (offset ? (m_Words[profiles] | offsetTone) : (m_Words[profiles] & ~offsetTone));
}

bool CAppEventMessage::WritePayload (CPG::CWireWriter& writer) const
{
    for (std::uint16_t word : m_Words)
        writer.WriteU16 (word);
    return writer.Ok();
}

bool CAppEventMessage::ReadPayload (CPG::CWireReader& reader)
{
    // Asking for all 18 bytes first keeps a short payload from overwriting some of the words.
    if (! reader.Require (kPayloadSize))
        return false;
    for (std::uint16_t& word : m_Words)
        reader.ReadU16 (word);
    return reader.Ok();
}

} // namespace CPCHAI
