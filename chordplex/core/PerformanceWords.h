/*
 * Stores a message's option fields as 16-bit words in wire order, so reading and writing them is a
 * plain loop over the array. The profiles word says which optional fields hold a value and also
 * carries the on/off flags. All words start at zero, so no optional field is available at first.
 */
#pragma once

#include <cstdint>

namespace CPG
{
class CWireReader;
class CWireWriter;
} // namespace CPG

namespace CPCHAI
{

// The ten option words that modifier, selector and text messages begin
// with, held as they travel, and the rules of their accessors. A text message
// uses the same words; its source-type and morph words stay reserved.
class CPerformanceWords
{
public:
    // Ten words of 2 bytes; it must change along with the Word list.
    static constexpr std::uint16_t kWireSize = 20;
    static constexpr std::uint16_t kNoVoiceID = 0xFFFD;

    enum Profile : std::uint16_t
    {
        voiceIDAvailable = 0x0001,
        automationAvailable = 0x0002,
        indexAvailable = 0x0004,
        morphAvailable = 0x0008,
        preLoad = 0x0010,
        relativeMode1 = 0x0020,
        trigger = 0x0040,
        proportionalValue = 0x0080,
        relativeMode2 = 0x0100,
        readOnly = 0x4000,
        // ghostValue and password are the same bit, so the words alone cannot tell them apart; the
        // message kind has to.
        ghostValue = 0x8000,
        password = 0x8000
    };

    std::uint16_t GetProfiles() const noexcept { return m_Words[profiles]; }
    // Given several bits, true when at least one of them is set.
    bool Has (std::uint16_t bit) const noexcept { return (m_Words[profiles] & bit) != 0; }
    void Write (std::uint16_t bit, bool on) noexcept;

    void SetNumber (std::uint16_t value) noexcept { m_Words[number] = value; }
    std::uint16_t GetNumber() const noexcept { return m_Words[number]; }
    void SetTransaction (std::uint16_t value) noexcept { m_Words[transaction] = value; }
    std::uint16_t GetTransaction() const noexcept { return m_Words[transaction]; }
    void SetSourceType (std::uint16_t value) noexcept { m_Words[sourceType] = value; }
    std::uint16_t GetSourceType() const noexcept { return m_Words[sourceType]; }

    void SetVoiceID (std::uint16_t value) noexcept;
    std::uint16_t GetVoiceID() const noexcept { return Has (voiceIDAvailable) ? m_Words[voiceID] : kNoVoiceID; }
    void SetIndex (std::uint16_t value) noexcept;
    std::uint16_t GetIndex() const noexcept { return m_Words[index]; }
    void SetMorph (std::uint16_t value) noexcept;
    std::uint16_t GetMorph() const noexcept { return m_Words[morph]; }

    void SetAutomationState (std::uint16_t state) noexcept;
    // State is in bits 0 and 1, touch in bit 2, WTE in bit 3: 0x000E is state 2 with both flags
    // on.
    std::uint16_t GetAutomationState() const noexcept { return m_Words[automation] & 0x3; }
    void SetAutomationTouch (bool touch) noexcept { SetAutomationBit (0x4, touch); }
    bool GetAutomationTouch() const noexcept { return (m_Words[automation] & 0x4) != 0; }
    void SetAutomationWTE (bool wte) noexcept { SetAutomationBit (0x8, wte); }
    bool GetAutomationWTE() const noexcept { return (m_Words[automation] & 0x8) != 0; }

    void SetRelativeMode (std::uint16_t mode) noexcept;
    std::uint16_t GetRelativeMode() const noexcept;

    bool Serialize (CPG::CWireWriter& writer) const noexcept;
    bool Deserialize (CPG::CWireReader& reader) noexcept;

private:
    // Serialize and Deserialize walk the array from the start, so inserting or moving an entry
    // changes the wire format. wordCount stays last because it sizes the array.
    enum Word
    {
        profiles,
        number,
        transaction,
        voiceID,
        automation,
        index,
        sourceType,
        morph,
        // No accessor sets the reserved words, but Deserialize keeps what arrived and Serialize
        // sends it on.
        reserved1,
        reserved2,
        wordCount
    };

    void SetAutomationBit (std::uint16_t bit, bool on) noexcept;

    std::uint16_t m_Words[wordCount] = {};
};

} // namespace CPCHAI
