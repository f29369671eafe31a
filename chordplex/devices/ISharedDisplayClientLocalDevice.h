#pragma once

#include "chordplex/core/IBaseLocalDevice.h"
#include "chordplex/devices/ISharedDisplayClientLocalDevice_NotificationHandler.h"

#include <cstdint>

namespace CPNS
{

// A device that finds a shared display and writes on it over its pipe.
// Every operation takes the CHAI lock.
class ISharedDisplayClientLocalDevice : public virtual IBaseLocalDevice
{
public:
    ~ISharedDisplayClientLocalDevice() override = default;

    virtual operator IBaseLocalDevice*() = 0;
    virtual void RegisterNotificationHandler (ISharedDisplayClientLocalDevice_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (ISharedDisplayClientLocalDevice_NotificationHandler* handler) = 0;
    using IBaseLocalDevice::RegisterNotificationHandler;
    using IBaseLocalDevice::UnregisterNotificationHandler;
    // Asks every device on the network; displays answer by connecting.
    virtual void SearchDisplays() = 0;
    virtual void Disconnect() = 0;
    virtual void Clear() = 0;
    virtual void WriteText (std::uint16_t x, std::uint16_t y, const char* text) = 0;
    virtual void SetCursor (std::uint16_t x, std::uint16_t y, std::uint8_t cursor) = 0;
    // The width and height of the display's definition, and the cursor last set; 0 until then.
    virtual std::uint16_t GetWidth() = 0;
    virtual std::uint16_t GetHeight() = 0;
    virtual std::uint16_t GetCursorX() = 0;
    virtual std::uint16_t GetCursorY() = 0;
};

} // namespace CPNS
