/*
 * Keeps endpoints in an array sized once by Initialize; PushBack fills it in order and never grows
 * it, and ContainsDeviceID scans only the filled part.
 */
#include "chordplex/runtime/DestinationList.h"

#include <new>

namespace CPG
{

bool CDestinationList::Initialize (std::uint16_t capacity)
{
    m_Endpoints.reset();
    m_Capacity = 0;
    m_Count = 0;
    if (capacity == 0)
        return true;
    m_Endpoints.reset (new (std::nothrow) CPNS::Endpoint[capacity]);
    if (m_Endpoints == nullptr)
        return false;
    // Set only once the array exists, so after a failed allocation PushBack refuses instead of
    // writing through null.
    m_Capacity = capacity;
    return true;
}

bool CDestinationList::PushBack (const CPNS::Endpoint& endpoint) noexcept
{
    if (m_Count >= m_Capacity)
        return false;
    m_Endpoints[m_Count++] = endpoint;
    return true;
}

bool CDestinationList::ContainsDeviceID (const CPNS::DeviceID& id) const noexcept
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (m_Endpoints[i].deviceID == id)
            return true;
    return false;
}

} // namespace CPG
