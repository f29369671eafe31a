#pragma once

#include "chordplex/core/IHookedObject.h"

namespace CPNS
{

// Where a device enumeration stands after a device was found: handed to the
// caller with the device, and given back to continue from it. Hooked: a
// caller that keeps it past the notification acquires it.
class IDeviceEnumerationContext : public virtual IHookedObject
{
public:
    ~IDeviceEnumerationContext() override = default;
};

} // namespace CPNS
