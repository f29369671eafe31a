#pragma once

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;

// What happens to one local device, told on the CHAI thread (or the thread of
// the operation that caused it) with the API lock held.
class IBaseLocalDevice_NotificationHandler
{
public:
    // The device's own codes, apart from the CHAI's event codes.
    enum : std::uint32_t
    {
        kIdentityChanged = 0,
        kResolutionResult4 = 1,
        kDeclared = 2,
        kUndeclared = 3,
        kResolutionResult3 = 4,
        kResolutionResult5 = 5,
        kDisplayNameChangedByNetwork = 6,
        kDuplicateModeChangedByNetwork = 7
    };

    virtual void OnBaseLocalDevice_Notification (IBaseLocalDevice* device, std::uint32_t code) = 0;

    virtual ~IBaseLocalDevice_NotificationHandler() = default;
};

} // namespace CPNS
