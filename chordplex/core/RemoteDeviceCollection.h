#pragma once

#include "chordplex/runtime/DeviceID.h"

#include <cstdint>
#include <vector>

namespace CPCHAI
{

class CRemoteDevice;

// The core's remote devices; each adds itself when made and leaves when
// destroyed. CHAI thread or API lock held.
class CRemoteDeviceCollection
{
public:
    void Add (CRemoteDevice* device);
    void Remove (CRemoteDevice* device) noexcept;
    // A known device with that DeviceID, acquired; null when none.
    CRemoteDevice* FindKnown (const CPNS::DeviceID& identity) const;
    std::uint16_t GetCount() const noexcept { return (std::uint16_t)m_Items.size(); }
    CRemoteDevice* GetAt (std::uint16_t index) const noexcept
    {
        return index < m_Items.size() ? m_Items[index] : nullptr;
    }

private:
    std::vector<CRemoteDevice*> m_Items;
};

} // namespace CPCHAI
