#pragma once

#include "chordplex/runtime/UTF8String.h"

namespace CPNS
{

class IRemoteDevice;

// Told once the identity of a device made from an Endpoint. CHAI thread, API lock held.
class IRemoteDevice_NotificationHandler2
{
public:
    virtual void OnRemoteDevice_Identity (IRemoteDevice* device, bool valid, const UTF8String& name,
                                          const UTF8String& machineName) = 0;
    virtual ~IRemoteDevice_NotificationHandler2() = default;
};

} // namespace CPNS
