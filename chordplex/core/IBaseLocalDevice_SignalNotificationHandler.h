#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;

// Signals sent to one local device that the device does not answer itself.
// CHAI thread, API lock held.
class IBaseLocalDevice_SignalNotificationHandler
{
public:
    virtual void OnBaseLocalDevice_Signal (IBaseLocalDevice* device, std::uint16_t code, std::uint16_t v1,
                                           std::uint16_t v2, std::uint16_t v3, std::uint16_t v4, const UTF8String& text,
                                           const Endpoint& endpoint, const DeviceID& sender) = 0;

    virtual ~IBaseLocalDevice_SignalNotificationHandler() = default;
};

} // namespace CPNS
