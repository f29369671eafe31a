#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/PList.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPG
{
class CCPMessage_Generic;
}

namespace CPCHAI
{

// A device this CHAI hosts, as the core and the device manager see it. The
// device kinds implement what it does with its traffic. CHAI thread or a
// caller holding the API lock, for every method.
class CBaseLocalDevice : public CPG::CPListLinks<CBaseLocalDevice>
{
public:
    explicit CBaseLocalDevice (const CPNS::DeviceID& identity) noexcept : m_Identity (identity) {}
    virtual ~CBaseLocalDevice() = default;

    CBaseLocalDevice (const CBaseLocalDevice&) = delete;
    CBaseLocalDevice& operator= (const CBaseLocalDevice&) = delete;

    const CPNS::DeviceID& GetDeviceID() const noexcept { return m_Identity; }

    // Declaration on the network.
    virtual void Declare() = 0;
    virtual void MarkUndeclared() = 0;
    virtual bool IsDeclared() const = 0;

    // Service traffic addressed to this device or broadcast.
    virtual void OnServiceRequest (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message) = 0;
    virtual void OnServiceMessage (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message) = 0;
    // The network manager's answers and notices about this device.
    virtual void OnLocalManagerNotice (const CPG::CCPMessage_Generic& message) = 0;

    // Reachability of a remote endpoint for this device's destinations and sources.
    virtual void MarkEndpointPresent (const CPNS::Endpoint& endpoint) = 0;
    virtual void MarkEndpointReachable (const CPNS::Endpoint& endpoint, bool forced) = 0;
    virtual void MarkEndpointUnreachable (const CPNS::Endpoint& endpoint) = 0;

    // Signals sent from this device: 0 when handed to the link.
    virtual std::uint32_t SendSignal (const CPNS::DeviceID& destination, std::uint16_t code, std::uint16_t v1,
                                      std::uint16_t v2, std::uint16_t v3, std::uint16_t v4,
                                      const CPNS::UTF8String& text, const CPNS::Endpoint& source) = 0;
    virtual std::uint32_t BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                           std::uint16_t v4, const CPNS::UTF8String& text,
                                           const CPNS::Endpoint& source) = 0;

    // Periodic work of the scheduler's 20 ms and 100 ms steps.
    virtual void ProcessPendingChanges() = 0;
    virtual void OnTick (std::uint32_t nowMs) = 0;
    virtual void ProcessPendingOutputs() = 0;

protected:
    void SetDeviceID (const CPNS::DeviceID& identity) noexcept { m_Identity = identity; }

private:
    CPNS::DeviceID m_Identity;
};

} // namespace CPCHAI
