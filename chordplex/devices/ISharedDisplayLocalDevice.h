#pragma once

#include "chordplex/core/IBaseLocalDevice.h"
#include "chordplex/devices/ISharedDisplayLocalDevice_NotificationHandler.h"

#include <cstdint>

namespace CPNS
{

// A device that offers its display to one client at a time over its pipe.
// Every operation takes the CHAI lock.
class ISharedDisplayLocalDevice : public virtual IBaseLocalDevice
{
public:
    ~ISharedDisplayLocalDevice() override = default;

    virtual operator IBaseLocalDevice*() = 0;
    virtual void RegisterNotificationHandler (ISharedDisplayLocalDevice_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (ISharedDisplayLocalDevice_NotificationHandler* handler) = 0;
    using IBaseLocalDevice::RegisterNotificationHandler;
    using IBaseLocalDevice::UnregisterNotificationHandler;
    // Keeps the definition, sent to the client once it is connected, and connects to the client's pipe.
    virtual void ConnectClient (const DeviceID& client, std::uint16_t v0, std::uint16_t v1, std::uint16_t v2) = 0;
    virtual void Disconnect() = 0;
    virtual void WriteClientText (std::uint16_t value, const char* text) = 0;
};

} // namespace CPNS
