/*
 * Keeps a list of endpoints that expire unless they are refreshed, and turns it into container
 * destinations. Each item stores an index into m_Table, which holds the device ID, beside its own
 * number, lifetime and value; Get joins ID and number into an endpoint. Add takes a table
 * reference that RemoveAt or the destructor gives back. AgeAll and Expire only lower lifetimes: an
 * item stays listed until RemoveFirstExpired or Remove takes it out.
 */
#include "chordplex/core/SourceCollection.h"

#include "chordplex/core/ItemArray.h"
#include "chordplex/runtime/CPContainerMessage.h"

#include <new>

namespace CPCHAI
{
namespace
{
constexpr std::uint16_t kAddressedWithSourceLists = 0x44;
}

CSourceCollection::~CSourceCollection()
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        m_Table.ReleaseAt (m_Items[i].tableIndex);
}

CPNS::Endpoint CSourceCollection::Get (std::uint16_t i) const
{
    if (i >= m_Count)
        return {};
    const CEndpointRefEntry* entry = m_Table.GetEntry (m_Items[i].tableIndex);
    return entry != nullptr ? CPNS::Endpoint (entry->id, m_Items[i].number) : CPNS::Endpoint();
}

CSourceItem* CSourceCollection::Find (const CPNS::Endpoint& e)
{
    // A null endpoint (a container without a source) matches its own item too,
    // so that a stream of them refreshes one item instead of adding one each.
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (Get (i) == e)
            return &m_Items[i];
    return nullptr;
}

// True only for a new item; false means a refresh, or a failure to grow or to get a table entry. A
// refresh leaves the stored value alone, whatever `value` says.
bool CSourceCollection::Add (const CPNS::Endpoint& e, std::uint16_t value)
{
    if (CSourceItem* item = Find (e))
    {
        item->lifetime = CSourceItem::kLifetime;
        return false;
    }
    // Room is made before the reference is taken, so a failed growth leaves no reference to give
    // back.
    if (m_Count == m_Allocated && ! GrowItems (m_Items, m_Allocated, kGrowStep))
        return false;
    const std::uint16_t index = m_Table.AddReference (e.deviceID);
    if (index == CEndpointRefArray::kNoIndex)
        return false;
    CSourceItem& item = m_Items[m_Count++];
    item = CSourceItem();
    item.tableIndex = index;
    item.number = e.inoutID;
    item.lifetime = CSourceItem::kLifetime;
    item.value = value;
    return true;
}

// Value 1 sets bit 0, the flag that SetFlag changes and FillContainer tests with flaggedOnly.
bool CSourceCollection::AddOrRefresh (const CPNS::Endpoint& e)
{
    return Add (e, 1);
}

bool CSourceCollection::AddOrRefreshWithValue (const CPNS::Endpoint& e, std::uint16_t value)
{
    return Add (e, value);
}

bool CSourceCollection::RefreshDevice (const CPNS::DeviceID& id)
{
    bool found = false;
    // No early exit: a device can have several items with different numbers, and all of them are
    // renewed.
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (Get (i).deviceID == id && ! id.IsNull())
        {
            m_Items[i].lifetime = CSourceItem::kLifetime;
            found = true;
        }
    return found;
}

void CSourceCollection::SetFlag (const CPNS::Endpoint& e, bool bit)
{
    // Only bit 0 changes and the others stay as they are for FillWatchTargets: clearing takes 7 to
    // 6, setting takes 6 back to 7.
    if (CSourceItem* item = Find (e))
        item->value = (std::uint16_t) (bit ? (item->value | 1) : (item->value & ~1));
}

// The endpoint's number does not narrow the match: a null endpoint marks all items, a device ID
// those of that device, and a root ID also those with the same root. A refresh before the removal
// still saves a marked item.
bool CSourceCollection::Expire (const CPNS::Endpoint& e)
{
    bool found = false;
    for (std::uint16_t i = 0; i < m_Count; ++i)
    {
        const CPNS::DeviceID id = Get (i).deviceID;
        if (e.IsNull() || id == e.deviceID || (e.deviceID.IsRoot() && e.deviceID.IsSameRoot (id)))
        {
            m_Items[i].lifetime = 0;
            found = true;
        }
    }
    return found;
}

// The caller must pass i below m_Count. The reference is released first, since the shift
// overwrites its index. With four items, removing item 1 moves items 2 and 3 down and resets the
// last slot.
void CSourceCollection::RemoveAt (std::uint16_t i)
{
    m_Table.ReleaseAt (m_Items[i].tableIndex);
    for (std::uint16_t j = i; j + 1 < m_Count; ++j)
        m_Items[j] = m_Items[j + 1];
    m_Items[--m_Count] = CSourceItem();
}

CPNS::Endpoint CSourceCollection::RemoveFirstExpired()
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (m_Items[i].lifetime == 0)
        {
            // Read before RemoveAt, which releases the table entry and may shift another item into
            // this place.
            const CPNS::Endpoint e = Get (i);
            RemoveAt (i);
            return e;
        }
    return {};
}

void CSourceCollection::AgeAll()
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (m_Items[i].lifetime > 0)
            --m_Items[i].lifetime;
}

bool CSourceCollection::Remove (const CPNS::Endpoint& e)
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (Get (i) == e)
        {
            RemoveAt (i);
            return true;
        }
    return false;
}

bool CSourceCollection::ContainsDevice (const CPNS::DeviceID& id) const
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
        if (Get (i).deviceID == id)
            return true;
    return false;
}

// Addresses the items that pick accepts, in list order. With onePerDevice, items A/1, A/2 and B/1
// give A/1 and B/1. Space is requested for all m_Count items, so kResultTooMany can come back even
// if pick would take only a few.
template <typename Pick>
std::uint32_t CSourceCollection::Fill (CPG::CCPContainerMessage& container, std::uint16_t header,
                                       const CPNS::Endpoint& source, std::uint32_t groups, bool onePerDevice,
                                       Pick&& pick) const
{
    container.SetHeaderWord ((std::uint16_t) (header | kAddressedWithSourceLists));
    container.SetCHAIGroups (groups);
    container.SetSource (source);
    if (container.InitializeDestinations (m_Count) != 0)
        return kResultTooMany;
    for (std::uint16_t i = 0; i < m_Count; ++i)
    {
        if (! pick (m_Items[i]))
            continue;
        const CPNS::Endpoint e = Get (i);
        if (e.IsNull() || (onePerDevice && container.GetDestinations().ContainsDeviceID (e.deviceID)))
            continue;
        container.AddDestination (e);
    }
    return 0;
}

std::uint32_t CSourceCollection::FillContainer (CPG::CCPContainerMessage& container, std::uint16_t header,
                                                const CPNS::Endpoint& source, std::uint32_t groups, bool onePerDevice,
                                                bool flaggedOnly) const
{
    return Fill (container, header, source, groups, onePerDevice,
                 [flaggedOnly] (const CSourceItem& item) { return ! flaggedOnly || (item.value & 1) != 0; });
}

// An item is taken when its value shares at least one bit with the mask: value 3 matches mask 2,
// value 1 does not.
std::uint32_t CSourceCollection::FillWatchTargets (std::uint16_t mask, CPG::CCPContainerMessage& container,
                                                   std::uint16_t header, const CPNS::Endpoint& source,
                                                   std::uint32_t groups) const
{
    return Fill (container, header, source, groups, true,
                 [mask] (const CSourceItem& item) { return (item.value & mask) != 0; });
}

} // namespace CPCHAI
