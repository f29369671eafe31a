#pragma once

#include <cstdint>

namespace CPNS
{

class IObject_NotificationHandler;

// The root of every object a CHAI hands out.
class IObject
{
public:
    // Any thread; takes the CHAI's API lock.
    virtual void RegisterObjectNotificationHandler (IObject_NotificationHandler* handler) = 0;
    virtual void UnregisterObjectNotificationHandler (IObject_NotificationHandler* handler) = 0;
    // Any thread; no lock.
    virtual std::uint32_t GetObjectType() const = 0;
    virtual std::uint32_t GetHandle() const = 0;
    virtual void SetUserDataPtr (const void* pointer) = 0;
    virtual const void* GetUserDataPtr() const = 0;
    virtual void SetUserDataUInt32 (std::uint32_t value) = 0;
    virtual std::uint32_t GetUserDataUInt32() const = 0;
    virtual const void* __Internal1() const = 0;

    virtual ~IObject() = default;
};

} // namespace CPNS
