#pragma once

#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;

// One destination of a remote device's output; ok false with an empty name and the null Endpoint when the
// request failed. CHAI thread, API lock held.
class IRemoteDevice_DestinationNotificationHandler
{
public:
    virtual void OnRemoteDevice_Destination (IAsync* async, bool ok, std::uint16_t output, bool recording,
                                             std::uint16_t index, const UTF8String& name,
                                             const Endpoint& destination) = 0;
    virtual ~IRemoteDevice_DestinationNotificationHandler() = default;
};

} // namespace CPNS
