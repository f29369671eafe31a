#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"

namespace CPNS
{

class IAsync;

// Once per connected device with ok true, then once with ok false at the end. CHAI thread, API lock held.
class IRemoteDevice_ConnectedDevicesNotificationHandler
{
public:
    virtual void OnRemoteDevice_ConnectedDevice (IAsync* async, bool ok, const DeviceID& answering,
                                                 const Endpoint& reported) = 0;
    virtual ~IRemoteDevice_ConnectedDevicesNotificationHandler() = default;
};

} // namespace CPNS
