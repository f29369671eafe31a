#pragma once

#include "chordplex/runtime/Endpoint.h"

#include <cstdint>
#include <memory>

namespace CPCHAI
{

class CCHAICore;
class CListID;

// The CHAI's live list references, one per remote list. Holds no reference
// of its own: a reference leaves when it is destroyed. API lock held for all.
class CListIDCollection
{
public:
    static constexpr std::uint16_t kGrowth = 4;

    CListIDCollection() = default;
    ~CListIDCollection() { Clear(); }
    CListIDCollection (const CListIDCollection&) = delete;
    CListIDCollection& operator= (const CListIDCollection&) = delete;

    // The kept reference with one more hook, or a new registered one (kept
    // when the array can grow); null for the null owner or when none can be made.
    CListID* FindOrCreate (CCHAICore* core, const CPNS::Endpoint& owner, std::uint16_t kind, std::uint16_t listID);
    void Remove (CListID* reference) noexcept;
    // The references still alive are no longer kept.
    void Clear() noexcept;

    std::uint16_t GetCount() const noexcept { return m_Count; }
    std::uint16_t GetCapacity() const noexcept { return m_Capacity; }

private:
    bool Append (CListID* reference);

    std::unique_ptr<CListID*[]> m_Items;
    std::uint16_t m_Capacity = 0;
    std::uint16_t m_Count = 0;
};

} // namespace CPCHAI
