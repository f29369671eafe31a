#pragma once

#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPNS
{

class IInput;

// An input following a clock source. CHAI thread, API lock held.
class IInput_ClockListenerControlNotificationHandler
{
public:
    virtual ~IInput_ClockListenerControlNotificationHandler() = default;
    virtual void OnInput_ClockDefinition (IInput* input, const Endpoint& source, std::uint16_t definition,
                                          std::uint8_t resolution) = 0;
    // A clock position (code, position) from the output this input listens to.
    virtual void OnInput_ClockPosition (IInput*, std::uint32_t, std::uint32_t) {}
};

} // namespace CPNS
