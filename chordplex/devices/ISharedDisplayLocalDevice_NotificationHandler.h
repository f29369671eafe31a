#pragma once

#include "chordplex/runtime/DeviceID.h"

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;

// What a shared display hears from the client writing on it. CHAI thread, API lock held.
class ISharedDisplayLocalDevice_NotificationHandler
{
public:
    virtual ~ISharedDisplayLocalDevice_NotificationHandler() = default;

    // A client searching for displays; answer with ConnectClient to offer this one.
    virtual void OnSharedDisplay_ClientRequest (IBaseLocalDevice* device, const DeviceID& client) = 0;
    virtual void OnSharedDisplay_Disconnected (IBaseLocalDevice* device) = 0;
    virtual void OnSharedDisplay_Clear (IBaseLocalDevice* device) = 0;
    virtual void OnSharedDisplay_Text (IBaseLocalDevice* device, std::uint16_t x, std::uint16_t y,
                                       const char* text) = 0;
    virtual void OnSharedDisplay_Cursor (IBaseLocalDevice* device, std::uint16_t x, std::uint16_t y,
                                         std::uint8_t cursor) = 0;
};

} // namespace CPNS
