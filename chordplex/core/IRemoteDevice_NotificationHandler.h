#pragma once

namespace CPNS
{

class IRemoteDevice;

// Told once whether a device asked for with ICHAI CreateRemoteDevice answered. CHAI thread, API lock held.
class IRemoteDevice_NotificationHandler
{
public:
    virtual void OnRemoteDevice_Ready (IRemoteDevice* device, bool valid) = 0;
    virtual ~IRemoteDevice_NotificationHandler() = default;
};

} // namespace CPNS
