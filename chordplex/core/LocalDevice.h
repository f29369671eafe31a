#pragma once

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ILocalDevice.h"

namespace CPCHAI
{

// The plain device an application creates, and the kind of the CHAI's own device.
class CLocalDevice : public CBaseLocalDevice, public CPNS::ILocalDevice
{
public:
    static constexpr std::uint16_t kObjectType = 0x100;

    explicit CLocalDevice (CDeviceManager& manager) : CBaseLocalDevice (kObjectType, manager) {}

    CPNS::ILocalDevice* ToLocalDevice() override { return this; }
    operator CPNS::IBaseLocalDevice*() override { return this; }
};

} // namespace CPCHAI
