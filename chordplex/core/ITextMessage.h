#pragma once

#include "chordplex/core/IBaseMessage.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

// A text value for a numbered control of the receiver; a password travels
// bit-mirrored. Accessors take no lock.
class ITextMessage : public virtual IBaseMessage
{
public:
    ~ITextMessage() override = default;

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
    virtual bool IsIndexAvailable() const = 0;
    virtual void SetIndex (std::uint16_t index) = 0;
    virtual std::uint16_t GetIndex() const = 0;
    virtual void SetPreLoad (bool preLoad) = 0;
    virtual bool GetPreLoad() const = 0;
    virtual void SetTrigger (bool trigger) = 0;
    virtual bool GetTrigger() const = 0;
    virtual void SetNumber (std::uint16_t number) = 0;
    virtual std::uint16_t GetNumber() const = 0;
    // Stored mirrored when the password flag is already set.
    virtual void SetValue (const char* text) = 0;
    virtual UTF8String GetValue() const = 0;
    virtual void SetReadOnly (bool readOnly) = 0;
    virtual bool GetReadOnly() const = 0;
    virtual void SetPassword (bool password) = 0;
    virtual bool GetPassword() const = 0;
};

} // namespace CPNS
