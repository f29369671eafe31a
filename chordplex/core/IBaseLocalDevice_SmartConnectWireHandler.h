#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;

// The initiator's side of a smart-connect exchange: the network's request to
// wire with a device, and the responder's answers. Each call names the device
// and the exchange (always 1). CHAI thread, or the thread of the device
// operation that ends the exchange; API lock held.
class IBaseLocalDevice_SmartConnectWireHandler
{
public:
    // Someone on the network asks this device to start an exchange with `device`.
    virtual void OnSmartConnectWire_Request (IBaseLocalDevice* device, std::uint16_t exchange,
                                             const DeviceID& peer) = 0;
    // 0xFFFF when the responder sent the section without a value.
    virtual void OnSmartConnectWire_SectionValue (IBaseLocalDevice* device, std::uint16_t exchange,
                                                  const SectionID& section, std::uint16_t value) = 0;
    virtual void OnSmartConnectWire_EndpointReply (IBaseLocalDevice* device, std::uint16_t exchange,
                                                   const SectionID& section, const Endpoint& endpoint) = 0;
    // The parameter's id and three description words, its text and its value (0xFFFF when left out).
    virtual void OnSmartConnectWire_ParameterReply (IBaseLocalDevice* device, std::uint16_t exchange,
                                                    const SectionID& section, const Endpoint& endpoint,
                                                    const ParameterID& parameter, std::uint16_t w1, std::uint16_t w2,
                                                    std::uint16_t w3, const UTF8String& text, std::uint16_t value) = 0;
    // 28 time-out, 34 start refused, 35 unexpected command, or the reason either side gave.
    virtual void OnSmartConnectWire_End (IBaseLocalDevice* device, std::uint16_t exchange, std::uint16_t reason) = 0;

    virtual ~IBaseLocalDevice_SmartConnectWireHandler() = default;
};

} // namespace CPNS
