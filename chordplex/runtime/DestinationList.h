#pragma once

#include "chordplex/runtime/Endpoint.h"

#include <cstdint>
#include <memory>

namespace CPG
{

// A container's reserved room of endpoints.
class CDestinationList
{
public:
    // Owner's thread; no lock (all of them). Frees the array and reserves n
    // zeroed endpoints; false when memory is exhausted (the list is then empty).
    bool Initialize (std::uint16_t capacity);
    // Copies the endpoint, disabled flag included; false when the room is full.
    bool PushBack (const CPNS::Endpoint& endpoint) noexcept;
    bool ContainsDeviceID (const CPNS::DeviceID& id) const noexcept;

    std::uint16_t GetCount() const noexcept { return m_Count; }
    std::uint16_t GetCapacity() const noexcept { return m_Capacity; }
    const CPNS::Endpoint& operator[] (std::uint16_t index) const noexcept { return m_Endpoints[index]; }

private:
    std::unique_ptr<CPNS::Endpoint[]> m_Endpoints;
    std::uint16_t m_Capacity = 0;
    std::uint16_t m_Count = 0;
};

} // namespace CPG
