#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPG
{
class CCPMessage_Generic;
}

namespace CPCHAI
{

class CBaseLocalDevice;
class CCHAICore;

// The local devices of one CHAI and the routing of their traffic. CHAI thread
// or a caller holding the API lock, for every method.
class CDeviceManager
{
public:
    explicit CDeviceManager (CCHAICore& core) noexcept : m_Core (core) {}
    ~CDeviceManager();

    CDeviceManager (const CDeviceManager&) = delete;
    CDeviceManager& operator= (const CDeviceManager&) = delete;

    // Takes ownership.
    void AddDevice (CBaseLocalDevice* device) noexcept;
    void RemoveAllDevices();
    CBaseLocalDevice* FindLocalDevice (const CPNS::DeviceID& identity) const noexcept;
    bool IsLocal (const CPNS::DeviceID& identity) const noexcept { return FindLocalDevice (identity) != nullptr; }
    std::uint32_t GetDeviceCount() const noexcept { return m_Devices.GetCount(); }

    // Declares every device not yet declared; the CHAI is connected once none is left.
    void DeclareDevices();
    void RedeclareDevices();
    void MarkAllUndeclared();

    void ProcessPendingOutputs();
    void ProcessPendingChanges();
    void OnTick (std::uint32_t nowMs);

    void BroadcastServiceRequest (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message);
    void RouteServiceRequest (const CPNS::DeviceID& destination, const CPNS::Endpoint& source,
                              const CPG::CCPMessage_Generic& message);
    void BroadcastServiceMessage (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message);
    void RouteServiceMessage (const CPNS::DeviceID& destination, const CPNS::Endpoint& source,
                              const CPG::CCPMessage_Generic& message);
    // A local-manager notice or answer about the device it names.
    void RouteLocalManagerNotice (const CPNS::DeviceID& device, const CPG::CCPMessage_Generic& message);

    void MarkEndpointPresent (const CPNS::Endpoint& endpoint);
    void MarkEndpointReachable (const CPNS::Endpoint& endpoint, bool forced);
    void MarkEndpointUnreachable (const CPNS::Endpoint& endpoint);

private:
    CCHAICore& m_Core;
    CPG::CPList<CBaseLocalDevice> m_Devices;
};

} // namespace CPCHAI
