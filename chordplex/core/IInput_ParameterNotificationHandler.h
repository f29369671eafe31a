#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IParameter;
class IModifierMessage;
class ISelectorMessage;
class ITextMessage;

// What an input's parameters tell the application. CHAI thread, API lock held.
class IInput_ParameterNotificationHandler
{
public:
    virtual ~IInput_ParameterNotificationHandler() = default;
    virtual void OnInput_ModifierParameter (IParameter* parameter, std::uint16_t value, IModifierMessage* message) = 0;
    // Value and text are null when the message picked no item.
    virtual void OnInput_SelectorParameter (IParameter* parameter, const std::uint16_t* value, const UTF8String* text,
                                            ISelectorMessage* message) = 0;
    virtual void OnInput_TextParameter (IParameter* parameter, ITextMessage* message) = 0;
    // The application is asked for the current value of one index.
    virtual void OnInput_ParameterValue (IParameter* parameter, std::uint16_t index) = 0;
};

} // namespace CPNS
