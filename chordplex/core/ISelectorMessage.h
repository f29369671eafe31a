/*
 * Abstract view of a message that picks one position of a control: setters fill in its fields and
 * getters read them back. The number and index say which control is meant and the value says which
 * position, while the other accessors carry qualifiers such as voice, automation, morph and source
 * type. When such a message arrives, CInput::OnAppMessage uses its number and index to find the
 * selector parameter that receives it.
 */
#pragma once

#include "chordplex/core/IBaseMessage.h"

#include <cstdint>

namespace CPNS
{

// One choice among discrete positions for a numbered control of the
// receiver. Accessors take no lock.
class ISelectorMessage : public virtual IBaseMessage
{
public:
    ~ISelectorMessage() override = default;

    virtual std::uint16_t GetProfiles() const = 0;
    virtual void SetTransaction (std::uint16_t transaction) = 0;
    virtual std::uint16_t GetTransaction() const = 0;
    virtual bool IsVoiceIDAvailable() const = 0;
    virtual void SetVoiceID (std::uint16_t voiceID) = 0;
    // 0xFFFD without a voice id.
    virtual std::uint16_t GetVoiceID() const = 0;
    virtual bool IsAutomationAvailable() const = 0;
    virtual void SetAutomationState (std::uint16_t state) = 0;
    virtual std::uint16_t GetAutomationState() const = 0;
    virtual void SetAutomationTouch (bool touch) = 0;
    virtual bool GetAutomationTouch() const = 0;
    virtual void SetAutomationWTE (bool wte) = 0;
    virtual bool GetAutomationWTE() const = 0;
    virtual bool GetProportionalValue() const = 0;
    // Only sets the flag: a proportional value stays proportional.
    virtual void SetProportionalValue() = 0;
    virtual bool IsIndexAvailable() const = 0;
    virtual void SetIndex (std::uint16_t index) = 0;
    // An index equal to CParameter::kAllIndexes makes CInput::FindParameter skip its index-count
    // check.
    virtual std::uint16_t GetIndex() const = 0;
    virtual bool IsMorphAvailable() const = 0;
    virtual void SetMorph (std::uint16_t morph) = 0;
    virtual std::uint16_t GetMorph() const = 0;
    virtual void SetPreLoad (bool preLoad) = 0;
    virtual bool GetPreLoad() const = 0;
    // 1 or 2; anything else clears the relative mode.
    virtual void SetRelativeMode (std::uint16_t mode) = 0;
    virtual std::uint16_t GetRelativeMode() const = 0;
    virtual void SetSourceType (std::uint16_t sourceType) = 0;
    virtual std::uint16_t GetSourceType() const = 0;
    virtual void SetTrigger (bool trigger) = 0;
    virtual bool GetTrigger() const = 0;
    virtual void SetGhostValue (bool ghost) = 0;
    virtual bool GetGhostValue() const = 0;
    virtual void SetNumber (std::uint16_t number) = 0;
    // Must equal the number of a selector parameter for that parameter to get the message; without
    // a match CInput passes it to its notification handlers.
    virtual std::uint16_t GetNumber() const = 0;
    virtual void SetValue (std::uint16_t value) = 0;
    virtual std::uint16_t GetValue() const = 0;
    virtual void SetReadOnly (bool readOnly) = 0;
    virtual bool GetReadOnly() const = 0;
};

} // namespace CPNS
