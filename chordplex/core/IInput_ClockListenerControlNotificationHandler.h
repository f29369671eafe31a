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
    // Transport commands 1, 2, 3, 6 and 7 of the clock source.
    virtual void OnInput_ClockCommand (IInput*, const Endpoint&, std::uint32_t) {}
    // A position to go to: true for command 4, false for 5.
    virtual void OnInput_ClockSetPosition (IInput*, const Endpoint&, std::uint32_t, bool) {}
    // A sync: the clock's word, 24 x this input's resolution, and the position in those steps.
    virtual void OnInput_ClockSync (IInput*, const Endpoint&, std::uint16_t, std::uint32_t, std::uint32_t) {}
};

} // namespace CPNS
