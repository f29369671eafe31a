#pragma once

namespace CPNS
{

class IAsync;
class IDeviceEnumerationContext;
class IRemoteDevice;

// Told once per enumeration request, on the CHAI thread (or inside the call
// while the CHAI is not connected), with the API lock held. The device and
// the context are released after the call: acquire them to keep them.
class ICHAI_DeviceEnumerationNotificationHandler
{
public:
    // found false: no further device, or the request failed (device and context null).
    virtual void OnCHAI_DeviceFound (IAsync* async, bool found, IRemoteDevice* device,
                                     IDeviceEnumerationContext* context) = 0;
    virtual ~ICHAI_DeviceEnumerationNotificationHandler() = default;
};

} // namespace CPNS
