/*
 * Keeps a list of remote inputs and turns it into the address list of an outgoing container. Each
 * item pairs an input number with an index into the shared device table, where the device's id and
 * state live. An item owns one reference to its table entry, taken with AddReference and returned
 * with ReleaseAt. Items fill slots 0 to m_Count - 1 without gaps. One endpoint may occur twice,
 * which Remove, Replace and FillContainer allow for.
 */
#include "chordplex/core/DestinationCollection.h"

#include "chordplex/core/FlowControl.h"
#include "chordplex/core/ItemArray.h"
#include "chordplex/runtime/CPContainerMessage.h"

#include <new>

namespace CPCHAI
{
namespace
{
constexpr std::uint16_t kAddressedWithLists = 0x84;

// The content of a slot that RemoveAt has vacated. Its clock resolution of 0xFF outlives the next
// Add into that slot.
CDestinationItem EmptiedItem()
{
    CDestinationItem item;
    item.tableIndex = 0xFFFF;
    item.number = 0xFFFF;
    item.flags = 0xFF;
    item.clockResolution = 0xFF;
    return item;
}
} // namespace

CDestinationCollection::CDestinationCollection (CDestinationDeviceTable& table, CFlowControl* flow,
                                                std::uint16_t capacity)
    : m_Table (table), m_Flow (flow), m_Capacity (capacity)
{
}

CDestinationCollection::~CDestinationCollection()
{
    Clear();
}

CPNS::Endpoint CDestinationCollection::Get (std::uint16_t i) const
{
    const CDestinationItem* item = nullptr;
    return Get (i, item);
}

CPNS::Endpoint CDestinationCollection::Get (std::uint16_t i, const CDestinationItem*& item) const
{
    // Cleared first, so the caller gets a null item with either null endpoint below.
    item = nullptr;
    if (i >= m_Count)
        return {};
    const CDestinationDeviceEntry* entry = m_Table.GetEntry (m_Items[i].tableIndex);
    if (entry == nullptr)
        return {};
    item = &m_Items[i];
    CPNS::Endpoint e (entry->id, m_Items[i].number);
    // A waiting device's endpoint is disabled too, even where IsActive counts the item.
    e.disabled = entry->state != CDestinationDeviceEntry::kReachable;
    return e;
}

bool CDestinationCollection::Matches (const CDestinationItem& item, const CPNS::Endpoint& e) const
{
    const CDestinationDeviceEntry* entry = m_Table.GetEntry (item.tableIndex);
    // The disabled flag of e plays no part in the match.
    return entry != nullptr && item.number == e.inoutID && entry->id == e.deviceID;
}

// Returns the first match as a pointer into the array, so it must not be used after a call that
// grows, shifts or clears the items.
CDestinationItem* CDestinationCollection::Find (const CPNS::Endpoint& e)
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (Matches (m_Items[i], e))
            return &m_Items[i];
    return nullptr;
}

bool CDestinationCollection::Contains (const CPNS::Endpoint& e) const
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (Matches (m_Items[i], e))
            return true;
    return false;
}

bool CDestinationCollection::ContainsReachable (const CPNS::Endpoint& e) const
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (Matches (m_Items[i], e) && m_Table.GetState (m_Items[i].tableIndex) == CDestinationDeviceEntry::kReachable)
            return true;
    return false;
}

bool CDestinationCollection::IsStateActive (std::uint32_t state, bool includeWaiting) const noexcept
{
    return state == CDestinationDeviceEntry::kReachable ||
           (includeWaiting && state == CDestinationDeviceEntry::kWaiting);
}

bool CDestinationCollection::IsActive (std::uint16_t i, bool includeWaiting) const
{
    return i < m_Count && IsStateActive (m_Table.GetState (m_Items[i].tableIndex), includeWaiting);
}

// Counts items, not endpoints: an active endpoint listed twice adds 2 here, but FillContainer
// addresses it once.
std::uint16_t CDestinationCollection::CountActive (bool includeWaiting) const
{
    std::uint16_t count = 0;
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (IsActive (i, includeWaiting))
            ++count;
    return count;
}

bool CDestinationCollection::HasActive (bool includeWaiting) const
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (IsActive (i, includeWaiting))
            return true;
    return false;
}

// One blocked device among the active items holds up the whole list; inactive items are passed
// over, and an empty list is free.
bool CDestinationCollection::IsFlowFree (bool includeWaiting) const
{
    if (m_Flow == nullptr)
        return true;
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (IsActive (i, includeWaiting) && m_Flow->IsDestinationBlocked (Get (i).deviceID))
            return false;
    return true;
}

bool CDestinationCollection::Add (const CPNS::Endpoint& e, std::uint32_t& result)
{
    // Only a full list sets a result. A false return with result 0 means the endpoint is already
    // there and reachable, or that growing the array or taking the table reference failed.
    result = 0;
    if (ContainsReachable (e))
        return false;
    if (m_Count >= m_Capacity)
    {
        result = kResultTooMany;
        return false;
    }
    // Growing comes before the table reference is taken, so a failure here leaves no reference to
    // give back.
    if (m_Count == m_Allocated && ! GrowItems (m_Items, m_Allocated, kGrowStep))
        return false;
    const std::uint16_t index = m_Table.AddReference (e.deviceID);
    if (index == CDestinationDeviceTable::kNoIndex)
        return false;
    CDestinationItem& item = m_Items[m_Count++];
    const std::uint8_t resolution = item.clockResolution;
    item = CDestinationItem();
    item.tableIndex = index;
    item.number = e.inoutID;
    // A slot emptied earlier keeps its "unknown" resolution until the input reports one.
    item.clockResolution = resolution;
    ++m_Changes;
    return true;
}

bool CDestinationCollection::RemoveAt (std::uint16_t i)
{
    if (i >= m_Count)
        return false;
    m_Table.ReleaseAt (m_Items[i].tableIndex);
    // Closes the gap and keeps the order. With 4 items and i = 1, slot 2 moves to 1 and slot 3 to
    // 2, then slot 3 is emptied.
    for (std::uint16_t j = i; j + 1 < m_Count; ++j)
        m_Items[j] = m_Items[j + 1];
    --m_Count;
    m_Items[m_Count] = EmptiedItem();
    ++m_Changes;
    return true;
}

bool CDestinationCollection::Remove (const CPNS::Endpoint& e)
{
    bool removed = false;
    // After a removal the next item sits at i, so i moves on only when nothing was removed.
    for (std::uint16_t i = 0; i < m_Count;)
        if (Matches (m_Items[i], e))
            removed = RemoveAt (i) || removed;
        else
            ++i;
    return removed;
}

bool CDestinationCollection::Replace (const CPNS::Endpoint& previous, const CPNS::Endpoint& next)
{
    CDestinationItem* item = Find (previous);
    if (item == nullptr)
        return false;
    // A move to another input of the same device keeps the table reference and the flags.
    if (previous.deviceID != next.deviceID)
    {
        // The new reference is taken before the old one is released, so a failure leaves the item
        // as it was.
        const std::uint16_t index = m_Table.AddReference (next.deviceID);
        if (index == CDestinationDeviceTable::kNoIndex)
            return false;
        m_Table.ReleaseAt (item->tableIndex);
        item->tableIndex = index;
        item->flags = 0;
    }
    item->number = next.inoutID;
    ++m_Changes;
    // A second item for the old endpoint (one added while its device waited)
    // must not keep sending to it once it was replaced.
    for (std::uint16_t i = (std::uint16_t) (item - m_Items.get() + 1); i < m_Count;)
        if (Matches (m_Items[i], previous))
            RemoveAt (i);
        else
            ++i;
    return true;
}

void CDestinationCollection::Set (const CPNS::Endpoint& e)
{
    // The old list goes first, so when the Add fails the collection stays empty and the caller is
    // not told.
    Clear();
    std::uint32_t result = 0;
    Add (e, result);
}

void CDestinationCollection::Clear()
{
    // The references must go back while the items still hold their table indexes.
    for (std::uint16_t i = 0; i < m_Count; ++i)
        m_Table.ReleaseAt (m_Items[i].tableIndex);
    m_Items.reset();
    m_Allocated = 0;
    m_Count = 0;
    ++m_Changes;
}

bool CDestinationCollection::IsExpired (std::uint16_t i) const
{
    return i < m_Count && m_Table.GetState (m_Items[i].tableIndex) == CDestinationDeviceEntry::kExpired;
}

std::uint32_t CDestinationCollection::FillContainer (CPG::CCPContainerMessage& container, std::uint16_t header,
                                                     const CPNS::Endpoint& source, std::uint32_t groups,
                                                     bool includeWaiting) const
{
    // These fields are written even when the call then returns 21 or 23.
    container.SetHeaderWord ((std::uint16_t) (header | kAddressedWithLists));
    container.SetCHAIGroups (groups);
    container.SetSource (source);

    // Two items for one endpoint (one added while its device waited) address it once.
    std::uint16_t distinct = 0;
    // The first pass only counts, because the container needs the number of destinations before it
    // takes any. Active items A, B, A give 2.
    for (std::uint16_t i = 0; i < m_Count; ++i)
    {
        if (! IsActive (i, includeWaiting))
            continue;
        bool seen = false;
        // Looks only at earlier active items, so the first active one for an endpoint is the one
        // counted.
        for (std::uint16_t j = 0; j < i && ! seen; ++j)
            seen = IsActive (j, includeWaiting) && Get (j) == Get (i);
        if (! seen)
            ++distinct;
    }
    if (distinct == 0)
        return kResultNoDestination;
    if (container.InitializeDestinations (distinct) != 0)
        return kResultTooMany;
    for (std::uint16_t i = 0; i < m_Count; ++i)
    {
        if (! IsActive (i, includeWaiting))
            continue;
        const CPNS::Endpoint e = Get (i);
        bool listed = false;
        const CPG::CDestinationList& list = container.GetDestinations();
        // The second pass checks against what the container already lists, so a repeated endpoint
        // is added once.
        for (std::uint16_t j = 0; j < list.GetCount() && ! listed; ++j)
            listed = list[j] == e;
        if (! e.IsNull() && ! listed)
            container.AddDestination (e);
    }
    return 0;
}

void CDestinationCollection::SetClockResolution (const CPNS::Endpoint& e, std::uint8_t resolution)
{
    // Reaches only the first item for the endpoint; an endpoint not in the list is ignored.
    if (CDestinationItem* item = Find (e))
        item->clockResolution = resolution;
}

void CDestinationCollection::SetFlowCapable (const CPNS::Endpoint& e, std::uint32_t capabilities)
{
    // Changes only the kFlowCapable bit: flags 0x00 become 0x01 when the capability is present,
    // and 0x01 becomes 0x00 when it is not.
    if (CDestinationItem* item = Find (e))
        item->flags = (std::uint8_t) ((capabilities & CDestinationItem::kFlowCapability) != 0
                                          ? (item->flags | CDestinationItem::kFlowCapable)
                                          : (item->flags & ~CDestinationItem::kFlowCapable));
}

} // namespace CPCHAI
