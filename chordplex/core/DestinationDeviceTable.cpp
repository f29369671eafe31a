/*
 * A new reference enters its device as waiting and sends a probe; reachability notices then move
 * matching entries through Mark, while repeated AgeWaiting calls expire those left waiting.
 * CountReachable and GetState only read. Each move to waiting also clears the age, so the entry
 * gets a full count again.
 */
#include "chordplex/core/DestinationDeviceTable.h"

namespace CPCHAI
{

std::uint16_t CDestinationDeviceTable::AddReference (const CPNS::DeviceID& id)
{
    bool created = false;
    const std::uint16_t index = CDeviceRefTable::AddReference (id, created);
    if (created)
    {
        CDestinationDeviceEntry& entry = *GetEntry (index);
        // The entry is waiting before the probe goes out, so an answer handled inside the callback
        // would not be overwritten here.
        entry.state = CDestinationDeviceEntry::kWaiting;
        entry.age = 0;
        if (m_Probe)
            m_Probe (id);
    }
    return index;
}

bool CDestinationDeviceTable::Matches (const CPNS::Endpoint& e, const CPNS::DeviceID& id) noexcept
{
    if (e.IsNull() || e.deviceID == id)
        return true;
    return e.deviceID.IsRoot() && e.deviceID.IsSameRoot (id);
}

bool CDestinationDeviceTable::Mark (const CPNS::Endpoint& e, bool reachable)
{
    bool last = false;
    ForEachUsed (
        [&] (CDestinationDeviceEntry& entry)
        {
            if (! Matches (e, entry.id))
                return;
            // Only reachable entries fall back to waiting; any other state may become reachable.
            last = reachable ? entry.state != CDestinationDeviceEntry::kReachable
                             : entry.state == CDestinationDeviceEntry::kReachable;
            // Marking a waiting entry unreachable again leaves its age alone, so repeated notices
            // do not put off its expiry.
            if (last)
            {
                entry.state = reachable ? CDestinationDeviceEntry::kReachable : CDestinationDeviceEntry::kWaiting;
                entry.age = 0;
            }
        });
    return last;
}

std::uint16_t CDestinationDeviceTable::CountReachable() const
{
    std::uint16_t count = 0;
    for (std::uint16_t i = 0; i < GetCount(); ++i)
        if (GetState (i) == CDestinationDeviceEntry::kReachable)
            ++count;
    return count;
}

std::uint16_t CDestinationDeviceTable::AgeWaiting()
{
    std::uint16_t waiting = 0;
    ForEachUsed (
        [&] (CDestinationDeviceEntry& entry)
        {
            if (entry.state != CDestinationDeviceEntry::kWaiting)
                return;
            if (entry.age < kExpiryAge)
                ++entry.age;
            // An entry at age 59 becomes 60 and expires in this same call, so it is left out of
            // the returned count.
            if (entry.age >= kExpiryAge)
                entry.state = CDestinationDeviceEntry::kExpired;
            else
                ++waiting;
        });
    return waiting;
}

std::uint32_t CDestinationDeviceTable::GetState (std::uint16_t index) const noexcept
{
    // An index without an entry reads as free, so CountReachable can pass over it without a check
    // of its own.
    const CDestinationDeviceEntry* entry = GetEntry (index);
    return entry != nullptr ? entry->state : CDestinationDeviceEntry::kFree;
}

} // namespace CPCHAI
