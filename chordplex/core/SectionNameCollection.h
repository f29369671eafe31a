#pragma once

#include "chordplex/core/SectionNameItem.h"

#include <vector>

namespace CPCHAI
{

// A device's section names, sorted by SectionID; owns its items. A name under
// index 0xFFFF of a section value names every index of it without one.
// Guarded by the CHAI's API lock.
class SectionNameCollection
{
public:
    SectionNameCollection() = default;
    virtual ~SectionNameCollection();
    SectionNameCollection (const SectionNameCollection&) = delete;
    SectionNameCollection& operator= (const SectionNameCollection&) = delete;

    // Exactly that section, else the same value with index 0xFFFF, else null.
    SectionNameItem* Find (const CPNS::SectionID& section) const noexcept;
    // Takes ownership; null (the caller keeps the item) when the SectionID is present.
    SectionNameItem* Insert (SectionNameItem* item);
    void RemoveAll() noexcept;

    std::uint16_t GetCount() const noexcept { return (std::uint16_t)m_Items.size(); }
    const SectionNameItem* GetAt (std::uint16_t position) const noexcept
    {
        return position < m_Items.size() ? m_Items[position] : nullptr;
    }

private:
    SectionNameItem* FindExact (const CPNS::SectionID& section) const noexcept;
    // Where the section stands, or would stand.
    std::size_t Search (const CPNS::SectionID& section, bool& found) const noexcept;

    std::vector<SectionNameItem*> m_Items;
};

} // namespace CPCHAI
