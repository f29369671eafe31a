#pragma once

#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPNS
{

// Changes on a watched remote device, filtered by the device's watch mask. CHAI thread, API lock held.
class IRemoteDevice_WatcherNotificationHandler
{
public:
    virtual void OnWatch_OutputsChanged (std::uint16_t value) = 0;
    virtual void OnWatch_InputsChanged (std::uint16_t value) = 0;
    virtual void OnWatch_OutputChanged (const Endpoint& output) = 0;
    virtual void OnWatch_DeviceChanged (std::uint16_t value) = 0;
    virtual void OnWatch_DeviceStateChanged (std::uint16_t value) = 0;
    virtual void OnWatch_DeviceEvent (std::uint16_t value) = 0;
    virtual ~IRemoteDevice_WatcherNotificationHandler() = default;
};

} // namespace CPNS
