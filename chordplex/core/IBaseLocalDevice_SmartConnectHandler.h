#pragma once

#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/SectionID.h"

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;

// The responder's side of a smart-connect exchange: what the initiator offers
// and asks for. Each call names the device and the exchange (always 1). CHAI
// thread, or the thread of the device operation that ends the exchange; API
// lock held.
class IBaseLocalDevice_SmartConnectHandler
{
public:
    // The sections offered: `count` entries (1 to 128), valid for the call only.
    virtual void OnSmartConnect_Start (IBaseLocalDevice* device, std::uint16_t exchange, std::uint16_t count,
                                       const SectionID* sections) = 0;
    virtual void OnSmartConnect_EndpointRequest (IBaseLocalDevice* device, std::uint16_t exchange,
                                                 const SectionID& section, std::uint32_t value) = 0;
    virtual void OnSmartConnect_ParameterRequest (IBaseLocalDevice* device, std::uint16_t exchange,
                                                  const SectionID& section, const ControllerID& controller,
                                                  std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                                  std::uint16_t v4) = 0;
    virtual void OnSmartConnect_SectionNotice (IBaseLocalDevice* device, std::uint16_t exchange,
                                               const SectionID& section) = 0;
    // 28 time-out, 34 start refused, 35 unexpected command, or the reason either side gave.
    virtual void OnSmartConnect_End (IBaseLocalDevice* device, std::uint16_t exchange, std::uint16_t reason) = 0;

    virtual ~IBaseLocalDevice_SmartConnectHandler() = default;
};

} // namespace CPNS
