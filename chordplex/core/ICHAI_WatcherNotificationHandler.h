#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPNS
{

// Watch notices from remote devices, each filtered by the CHAI's watch mask.
// CHAI thread, API lock held.
class ICHAI_WatcherNotificationHandler
{
public:
    virtual void OnWatch_OutputsChanged (const DeviceID& sender, std::uint16_t value) = 0;
    virtual void OnWatch_InputsChanged (const DeviceID& sender, std::uint16_t value) = 0;
    virtual void OnWatch_OutputChanged (const Endpoint& output) = 0;
    virtual void OnWatch_DeviceChanged (const DeviceID& sender, std::uint16_t value) = 0;
    virtual void OnWatch_DeviceStateChanged (const DeviceID& sender, std::uint16_t value) = 0;
    virtual void OnWatch_DeviceEvent (const DeviceID& sender, std::uint16_t value) = 0;

    virtual ~ICHAI_WatcherNotificationHandler() = default;
};

} // namespace CPNS
