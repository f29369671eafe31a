#pragma once

#include "chordplex/core/IBaseLocalDevice.h"

namespace CPNS
{

// The plain local device an application creates.
class ILocalDevice : public virtual IBaseLocalDevice
{
public:
    ~ILocalDevice() override = default;

    virtual operator IBaseLocalDevice*() = 0;
};

} // namespace CPNS
