#pragma once

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;

// What a shared-display client hears from the display it writes on. CHAI thread, API lock held.
class ISharedDisplayClientLocalDevice_NotificationHandler
{
public:
    virtual ~ISharedDisplayClientLocalDevice_NotificationHandler() = default;

    // The display's three definition values, sent when it connects.
    virtual void OnSharedDisplayClient_Definition (IBaseLocalDevice* device, std::uint16_t v0, std::uint16_t v1,
                                                   std::uint16_t v2) = 0;
    virtual void OnSharedDisplayClient_Disconnected (IBaseLocalDevice* device) = 0;
    virtual void OnSharedDisplayClient_Text (IBaseLocalDevice* device, std::uint16_t value, const char* text) = 0;
};

} // namespace CPNS
