#pragma once

#include "chordplex/core/EndpointRefArray.h"
#include "chordplex/runtime/DeviceID.h"

#include <cstdint>
#include <vector>

namespace CPCHAI
{

class CBaseLocalDevice;
class CDestinationDeviceTable;
class CPipe;

// The pipes of one local device, numbered from 0xFFFE down in creation order
// (pipes only go all together), with the table of remote devices their
// source lists refer to. API lock held for every operation.
class CPipeCollection
{
public:
    static constexpr std::uint16_t kFirstID = 0xFFFE;
    // The lowest number still above 0x8000, which tells pipes from outputs and inputs.
    static constexpr std::uint16_t kMaxPipes = 0x7FFE;

    CPipeCollection() = default;
    ~CPipeCollection();
    CPipeCollection (const CPipeCollection&) = delete;
    CPipeCollection& operator= (const CPipeCollection&) = delete;

    // Null when the device holds every number or registration fails.
    CPipe* AddPipe (CBaseLocalDevice& device, CDestinationDeviceTable& destinations, bool synapse);
    // Each pipe tells its peers it goes.
    void RemoveAll();
    // Null for numbers at or below 0x8000 and for numbers no pipe has.
    CPipe* Find (std::uint16_t id) const noexcept;
    // Highest number first.
    CPipe* GetFirst() const noexcept { return m_Pipes.empty() ? nullptr : m_Pipes.front(); }
    CPipe* GetNext (std::uint16_t id) const noexcept;
    std::uint16_t GetCount() const noexcept { return (std::uint16_t)m_Pipes.size(); }

    // The device's events, for every pipe in number order.
    void OnTick (bool secondPhase);
    bool HasSource (const CPNS::DeviceID& id) const;
    void OnPeerDeviceLost (const CPNS::DeviceID& id);
    void OnPeerDeviceReachable (const CPNS::DeviceID& id);
    void OnPeerDuplicateNumberChanged (const CPNS::DeviceID& id, std::uint32_t duplicateNumber);

private:
    CEndpointRefArray m_Sources;
    std::vector<CPipe*> m_Pipes; // index i holds number 0xFFFE - i
};

} // namespace CPCHAI
