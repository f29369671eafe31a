#pragma once

#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;
class IRemoteDevice;

// One destination of a remote device's output with the device it leads to: the proxy while it is valid
// (released after the call: acquire it to keep it), else null with the Endpoint's text as name and
// "[Unreachable]" as machine name. CHAI thread, API lock held.
class IRemoteDevice_DestinationDeviceNotificationHandler
{
public:
    virtual void OnRemoteDevice_DestinationDevice (IAsync* async, bool ok, std::uint16_t output, bool recording,
                                                   std::uint16_t index, const Endpoint& destination,
                                                   IRemoteDevice* device, const UTF8String& name,
                                                   const UTF8String& machineName) = 0;
    virtual ~IRemoteDevice_DestinationDeviceNotificationHandler() = default;
};

} // namespace CPNS
