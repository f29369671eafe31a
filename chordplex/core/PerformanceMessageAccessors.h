/*
 * Forwards the option-word part of a message interface to one CPerformanceWords member, so the
 * packing rules live there alone. The interface is a template argument and also the base class, so
 * the same overrides serve several message kinds. Setters of optional fields also raise the
 * matching profile bit, which the availability methods report.
 */
#pragma once

#include "chordplex/core/PerformanceWords.h"

#include <cstdint>

namespace CPCHAI
{

// The option-word accessors that modifier, selector and text messages share,
// written once over their common words. No lock, as every message accessor.
template <typename Interface> class CPerformanceMessageAccessors : public Interface
{
public:
    using Profile = CPerformanceWords::Profile;

    std::uint16_t GetProfiles() const override { return m_Words.GetProfiles(); }
    void SetTransaction (std::uint16_t transaction) override { m_Words.SetTransaction (transaction); }
    std::uint16_t GetTransaction() const override { return m_Words.GetTransaction(); }
    // Voice ID, automation, index and morph have no setter here that lowers the available bit
    // again: once set, a field stays available.
    bool IsVoiceIDAvailable() const override { return m_Words.Has (Profile::voiceIDAvailable); }
    void SetVoiceID (std::uint16_t voiceID) override { m_Words.SetVoiceID (voiceID); }
    // Yields kNoVoiceID while the bit is unset, whereas GetIndex and GetMorph return the stored
    // word either way.
    std::uint16_t GetVoiceID() const override { return m_Words.GetVoiceID(); }
    bool IsAutomationAvailable() const override { return m_Words.Has (Profile::automationAvailable); }
    void SetAutomationState (std::uint16_t state) override { m_Words.SetAutomationState (state); }
    std::uint16_t GetAutomationState() const override { return m_Words.GetAutomationState(); }
    // Passing false still marks automation as available.
    void SetAutomationTouch (bool touch) override { m_Words.SetAutomationTouch (touch); }
    bool GetAutomationTouch() const override { return m_Words.GetAutomationTouch(); }
    void SetAutomationWTE (bool wte) override { m_Words.SetAutomationWTE (wte); }
    bool GetAutomationWTE() const override { return m_Words.GetAutomationWTE(); }
    bool IsIndexAvailable() const override { return m_Words.Has (Profile::indexAvailable); }
    void SetIndex (std::uint16_t index) override { m_Words.SetIndex (index); }
    std::uint16_t GetIndex() const override { return m_Words.GetIndex(); }
    // Pre-load, trigger and read-only are bits of the profile word itself, with no value word and
    // no available bit.
    void SetPreLoad (bool preLoad) override { m_Words.Write (Profile::preLoad, preLoad); }
    bool GetPreLoad() const override { return m_Words.Has (Profile::preLoad); }
    void SetTrigger (bool trigger) override { m_Words.Write (Profile::trigger, trigger); }
    bool GetTrigger() const override { return m_Words.Has (Profile::trigger); }
    void SetNumber (std::uint16_t number) override { m_Words.SetNumber (number); }
    std::uint16_t GetNumber() const override { return m_Words.GetNumber(); }
    void SetReadOnly (bool readOnly) override { m_Words.Write (Profile::readOnly, readOnly); }
    bool GetReadOnly() const override { return m_Words.Has (Profile::readOnly); }

protected:
    // Protected so that a derived message can serialize the words and reach bits that have no
    // accessor here, such as proportionalValue.
    CPerformanceWords m_Words;
};

// The further accessors of the two kinds that carry a morph, a source type
// and a relative mode.
template <typename Interface> class CControlMessageAccessors : public CPerformanceMessageAccessors<Interface>
{
public:
    using Profile = CPerformanceWords::Profile;

    // this-> is required: m_Words belongs to a base that depends on Interface, so the plain name
    // would not be found.
    bool IsMorphAvailable() const override { return this->m_Words.Has (Profile::morphAvailable); }
    void SetMorph (std::uint16_t morph) override { this->m_Words.SetMorph (morph); }
    std::uint16_t GetMorph() const override { return this->m_Words.GetMorph(); }
    void SetRelativeMode (std::uint16_t mode) override { this->m_Words.SetRelativeMode (mode); }
    std::uint16_t GetRelativeMode() const override { return this->m_Words.GetRelativeMode(); }
    void SetSourceType (std::uint16_t sourceType) override { this->m_Words.SetSourceType (sourceType); }
    std::uint16_t GetSourceType() const override { return this->m_Words.GetSourceType(); }
};

} // namespace CPCHAI
