#pragma once

#include "chordplex/core/DeviceRefTable.h"
#include "chordplex/runtime/Endpoint.h"

#include <functional>

namespace CPCHAI
{

struct CDestinationDeviceEntry
{
    enum State : std::uint32_t
    {
        kFree = 0,
        kReachable = 1,
        kWaiting = 2,
        kExpired = 3
    };

    CPNS::DeviceID id;
    std::uint16_t references = 0;
    std::uint32_t state = kFree;
    std::uint8_t age = 0;
};

// The remote devices that a local device's outputs send to, with their
// reachability, so that every output sees the same state for one remote
// device. A new device is waiting and probed at once; an answer makes it
// reachable; a waiting device expires after about a minute of ageing steps.
// API lock held (all of it).
class CDestinationDeviceTable : public CDeviceRefTable<CDestinationDeviceEntry>
{
public:
    static constexpr std::uint8_t kExpiryAge = 60;
    using Probe = std::function<void (const CPNS::DeviceID&)>;

    // The owning device sends the reachability probe through this.
    void SetProbe (Probe probe) { m_Probe = std::move (probe); }

    std::uint16_t AddReference (const CPNS::DeviceID& id);

    // Reachable entries matching e (null: all; equal DeviceID; e a root:
    // same brand, model and duplicate number) become waiting; true when
    // the last matching entry was reachable.
    bool MarkUnreachable (const CPNS::Endpoint& e) { return Mark (e, false); }
    // Matching entries that are not reachable become reachable; true when
    // the last matching entry changed.
    bool MarkReachable (const CPNS::Endpoint& e) { return Mark (e, true); }
    std::uint16_t CountReachable() const;
    // One second of waiting for every waiting entry; at kExpiryAge it expires.
    // The entries still waiting.
    std::uint16_t AgeWaiting();

    std::uint32_t GetState (std::uint16_t index) const noexcept;
    // Whether a reachability notice about e concerns the device id: a null e
    // names every device, a root its modules too, any other only itself.
    static bool Matches (const CPNS::Endpoint& e, const CPNS::DeviceID& id) noexcept;

private:
    bool Mark (const CPNS::Endpoint& e, bool reachable);

    Probe m_Probe;
};

} // namespace CPCHAI
