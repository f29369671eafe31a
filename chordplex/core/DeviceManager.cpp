#include "chordplex/core/DeviceManager.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"

namespace CPCHAI
{

namespace
{
template <typename F> void ForEachDevice (const CPG::CPList<CBaseLocalDevice>& devices, F&& f)
{
    // A device may leave the list from its own call: take the next one first.
    for (CBaseLocalDevice* device = devices.GetFirst(); device != nullptr;)
    {
        CBaseLocalDevice* next = CPG::CPList<CBaseLocalDevice>::GetNext (device);
        f (*device);
        device = next;
    }
}
} // namespace

CDeviceManager::~CDeviceManager()
{
    RemoveAllDevices();
}

void CDeviceManager::AddDevice (CBaseLocalDevice* device) noexcept
{
    m_Devices.PushBack (device);
}

void CDeviceManager::RemoveAllDevices()
{
    while (CBaseLocalDevice* device = m_Devices.PopFront())
        delete device;
}

CBaseLocalDevice* CDeviceManager::FindLocalDevice (const CPNS::DeviceID& identity) const noexcept
{
    for (CBaseLocalDevice* device = m_Devices.GetFirst(); device != nullptr;
         device = CPG::CPList<CBaseLocalDevice>::GetNext (device))
        if (device->GetDeviceID() == identity)
            return device;
    return nullptr;
}

void CDeviceManager::DeclareDevices()
{
    bool pending = false;
    ForEachDevice (m_Devices,
                   [&pending] (CBaseLocalDevice& device)
                   {
                       if (! device.IsDeclared())
                           device.Declare();
                       pending = pending || ! device.IsDeclared();
                   });
    if (! pending)
        m_Core.SetConnected();
}

void CDeviceManager::RedeclareDevices()
{
    MarkAllUndeclared();
    DeclareDevices();
}

void CDeviceManager::MarkAllUndeclared()
{
    ForEachDevice (m_Devices, [] (CBaseLocalDevice& device) { device.MarkUndeclared(); });
}

void CDeviceManager::ProcessPendingOutputs()
{
    ForEachDevice (m_Devices, [] (CBaseLocalDevice& device) { device.ProcessPendingOutputs(); });
}

void CDeviceManager::ProcessPendingChanges()
{
    ForEachDevice (m_Devices, [] (CBaseLocalDevice& device) { device.ProcessPendingChanges(); });
}

void CDeviceManager::OnTick (std::uint32_t nowMs)
{
    ForEachDevice (m_Devices, [nowMs] (CBaseLocalDevice& device) { device.OnTick (nowMs); });
}

void CDeviceManager::BroadcastServiceRequest (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message)
{
    ForEachDevice (m_Devices, [&] (CBaseLocalDevice& device) { device.OnServiceRequest (source, message); });
}

void CDeviceManager::RouteServiceRequest (const CPNS::DeviceID& destination, const CPNS::Endpoint& source,
                                          const CPG::CCPMessage_Generic& message)
{
    if (CBaseLocalDevice* device = FindLocalDevice (destination))
        device->OnServiceRequest (source, message);
}

void CDeviceManager::BroadcastServiceMessage (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message)
{
    ForEachDevice (m_Devices, [&] (CBaseLocalDevice& device) { device.OnServiceMessage (source, message); });
}

void CDeviceManager::RouteServiceMessage (const CPNS::DeviceID& destination, const CPNS::Endpoint& source,
                                          const CPG::CCPMessage_Generic& message)
{
    if (CBaseLocalDevice* device = FindLocalDevice (destination))
        device->OnServiceMessage (source, message);
}

void CDeviceManager::RouteLocalManagerNotice (const CPNS::DeviceID& identity, const CPG::CCPMessage_Generic& message)
{
    if (CBaseLocalDevice* device = FindLocalDevice (identity))
        device->OnLocalManagerNotice (message);
}

void CDeviceManager::MarkEndpointPresent (const CPNS::Endpoint& endpoint)
{
    ForEachDevice (m_Devices, [&] (CBaseLocalDevice& device) { device.MarkEndpointPresent (endpoint); });
}

void CDeviceManager::MarkEndpointReachable (const CPNS::Endpoint& endpoint, bool forced)
{
    ForEachDevice (m_Devices, [&] (CBaseLocalDevice& device) { device.MarkEndpointReachable (endpoint, forced); });
}

void CDeviceManager::MarkEndpointUnreachable (const CPNS::Endpoint& endpoint)
{
    ForEachDevice (m_Devices, [&] (CBaseLocalDevice& device) { device.MarkEndpointUnreachable (endpoint); });
}

} // namespace CPCHAI
