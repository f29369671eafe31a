#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class ICHAI;

// Signals sent to the CHAI's own device that no pending query took. CHAI thread, API lock held.
class ICHAI_SignalNotificationHandler
{
public:
    virtual void OnCHAI_Signal (ICHAI* chai, std::uint16_t code, std::uint16_t type, std::uint16_t value,
                                std::uint16_t secondValue, std::uint16_t extra, const UTF8String& text,
                                const Endpoint& source, const DeviceID& sender) = 0;
    virtual ~ICHAI_SignalNotificationHandler() = default;
};

} // namespace CPNS
