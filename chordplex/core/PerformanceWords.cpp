/*
 * Applies the rules for changing the option words and moves them to and from the wire. Setters of
 * optional fields store the value and raise its profile bit through Write, so the two stay in
 * step.
 */
#include "chordplex/core/PerformanceWords.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

namespace CPCHAI
{

void CPerformanceWords::Write (std::uint16_t bit, bool on) noexcept
{
    m_Words[profiles] = (std::uint16_t) (on ? (m_Words[profiles] | bit) : (m_Words[profiles] & ~bit));
}

void CPerformanceWords::SetVoiceID (std::uint16_t value) noexcept
{
    m_Words[voiceID] = value;
    Write (voiceIDAvailable, true);
}

void CPerformanceWords::SetIndex (std::uint16_t value) noexcept
{
    m_Words[index] = value;
    Write (indexAvailable, true);
}

void CPerformanceWords::SetMorph (std::uint16_t value) noexcept
{
    m_Words[morph] = value;
    Write (morphAvailable, true);
}

void CPerformanceWords::SetAutomationState (std::uint16_t state) noexcept
{
    // Just the low two bits change, so touch and WTE survive: 0x000D with state 2 becomes 0x000E.
    m_Words[automation] = (std::uint16_t) ((m_Words[automation] & ~0x3u) | (state & 0x3u));
    Write (automationAvailable, true);
}

void CPerformanceWords::SetAutomationBit (std::uint16_t bit, bool on) noexcept
{
    m_Words[automation] = (std::uint16_t) (on ? (m_Words[automation] | bit) : (m_Words[automation] & ~bit));
    Write (automationAvailable, true);
}

void CPerformanceWords::SetRelativeMode (std::uint16_t mode) noexcept
{
    // Both bits are written, so going from 1 to 2 clears the first. A mode other than 1 or 2
    // clears both and reads back as 0.
    Write (relativeMode1, mode == 1);
    Write (relativeMode2, mode == 2);
}

std::uint16_t CPerformanceWords::GetRelativeMode() const noexcept
{
    return Has (relativeMode1) ? 1 : Has (relativeMode2) ? 2 : 0;
}

bool CPerformanceWords::Serialize (CPG::CWireWriter& writer) const noexcept
{
    for (std::uint16_t word : m_Words)
        writer.WriteU16 (word);
    return writer.Ok();
}

bool CPerformanceWords::Deserialize (CPG::CWireReader& reader) noexcept
{
    // Read into a copy first: a message that is too short returns false and leaves m_Words as it
    // was.
    std::uint16_t words[wordCount] = {};
    for (std::uint16_t& word : words)
        reader.ReadU16 (word);
    if (! reader.Ok())
        return false;
    for (int i = 0; i < wordCount; ++i)
        m_Words[i] = words[i];
    return true;
}

} // namespace CPCHAI
