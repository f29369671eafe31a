#include "chordplex/core/RemoteDeviceCollection.h"

#include "chordplex/core/RemoteDevice.h"

#include <algorithm>

namespace CPCHAI
{

void CRemoteDeviceCollection::Add (CRemoteDevice* device)
{
    m_Items.push_back (device);
}

void CRemoteDeviceCollection::Remove (CRemoteDevice* device) noexcept
{
    const auto found = std::find (m_Items.begin(), m_Items.end(), device);
    if (found != m_Items.end())
        m_Items.erase (found);
}

CRemoteDevice* CRemoteDeviceCollection::FindKnown (const CPNS::DeviceID& identity) const
{
    for (CRemoteDevice* device : m_Items)
        if (device->IsKnown() && device->GetAddress().deviceID == identity)
        {
            device->Acquire();
            return device;
        }
    return nullptr;
}

} // namespace CPCHAI
