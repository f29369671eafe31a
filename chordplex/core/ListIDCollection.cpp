/*
 * Shares one counted reference object among all who ask for the same remote list. FindOrCreate
 * searches before it creates, and the array holds bare pointers, so a destroyed reference must
 * take itself out through Remove.
 */
#include "chordplex/core/ListIDCollection.h"

#include "chordplex/core/ListID.h"
#include "chordplex/core/RegisteredInCore.h"

#include <new>

namespace CPCHAI
{

CListID* CListIDCollection::FindOrCreate (CCHAICore* core, const CPNS::Endpoint& owner, std::uint16_t kind,
                                          std::uint16_t listID)
{
    const CPNS::DeviceID& device = owner.deviceID;
    for (std::uint16_t i = 0; i < m_Count; ++i)
    {
        if (m_Items[i]->Names (device.brandID, device.modelID, device.dupNumber, kind, listID))
        {
            // The caller gets its own count and has to release it.
            m_Items[i]->Acquire();
            return m_Items[i];
        }
    }
    if (device.IsNull() || core == nullptr)
        return nullptr;
    CListID* reference = RegisteredInCore (
        new (std::nothrow) CListID (core, device.brandID, device.modelID, device.dupNumber, kind, listID, nullptr),
        core);
    // If the array cannot grow, the caller still gets the reference, but without a collection: its
    // destructor then skips Remove, and a later request makes another object.
    if (reference != nullptr && Append (reference))
        reference->SetCollection (this);
    return reference;
}

bool CListIDCollection::Append (CListID* reference)
{
    if (m_Count == m_Capacity)
    {
        // Stops before the 16-bit sum wraps; in steps of 4 the capacity ends at 65532.
        if (m_Capacity > 0xFFFF - kGrowth)
            return false;
        const std::uint16_t capacity = (std::uint16_t) (m_Capacity + kGrowth);
        std::unique_ptr<CListID*[]> grown (new (std::nothrow) CListID*[capacity]());
        if (grown == nullptr)
            return false;
        for (std::uint16_t i = 0; i < m_Count; ++i)
            grown[i] = m_Items[i];
        m_Items = std::move (grown);
        m_Capacity = capacity;
    }
    m_Items[m_Count++] = reference;
    return true;
}

void CListIDCollection::Remove (CListID* reference) noexcept
{
    for (std::uint16_t i = 0; i < m_Count; ++i)
    {
        if (m_Items[i] != reference)
            continue;
        // Closes the gap and keeps the order, since the search relies on the first m_Count slots
        // being filled.
        for (std::uint16_t j = i; j + 1 < m_Count; ++j)
            m_Items[j] = m_Items[j + 1];
        m_Items[--m_Count] = nullptr;
        return;
    }
}

void CListIDCollection::Clear() noexcept
{
    // A reference destroyed later must not reach a freed array.
    for (std::uint16_t i = 0; i < m_Count; ++i)
        m_Items[i]->SetCollection (nullptr);
    m_Items.reset();
    m_Capacity = 0;
    m_Count = 0;
}

} // namespace CPCHAI
