/*
 * Keeps section names in a vector of owned pointers sorted by SectionID. Lookups and inserts share
 * one binary search, and each insert renumbers the items from its place on, so that an item's
 * stored position equals its index.
 */
#include "chordplex/core/SectionNameCollection.h"

#include <new>

namespace CPCHAI
{

SectionNameCollection::~SectionNameCollection()
{
    RemoveAll();
}

std::size_t SectionNameCollection::Search (const CPNS::SectionID& section, bool& found) const noexcept
{
    std::size_t low = 0;
    std::size_t high = m_Items.size();
    found = false;
    // With 4 items the first probe is index 1, with 1 item index 0. On a miss, low ends on the
    // first larger item, which is where Insert puts the new one.
    while (low < high)
    {
        const std::size_t middle = low + (high - low - 1) / 2;
        const int order = SectionNameItem::SORTEDDYNAMICARRAYCompareKeyElement (section, m_Items[middle]);
        if (order == 0)
        {
            found = true;
            return middle;
        }
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

SectionNameItem* SectionNameCollection::FindExact (const CPNS::SectionID& section) const noexcept
{
    bool found = false;
    const std::size_t at = Search (section, found);
    return found ? m_Items[at] : nullptr;
}

SectionNameItem* SectionNameCollection::Find (const CPNS::SectionID& section) const noexcept
{
    if (SectionNameItem* exact = FindExact (section))
        return exact;
    return FindExact (CPNS::SectionID (section.GetID(), CPNS::SectionID::kAnyIndex));
}

SectionNameItem* SectionNameCollection::Insert (SectionNameItem* item)
{
    // Positions and the count are 16-bit, so 65535 items is the limit.
    if (item == nullptr || m_Items.size() >= 0xFFFF)
        return nullptr;
    bool found = false;
    const std::size_t at = Search (item->GetSectionID(), found);
    if (found)
        return nullptr;
    try
    {
        m_Items.insert (m_Items.begin() + (std::ptrdiff_t)at, item);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    // Items behind the insertion point have moved up by one and need new numbers.
    for (std::size_t i = at; i < m_Items.size(); ++i)
        m_Items[i]->SetPosition ((std::uint16_t)i);
    return item;
}

void SectionNameCollection::RemoveAll() noexcept
{
    while (! m_Items.empty())
    {
        SectionNameItem* last = m_Items.back();
        if (last == nullptr)
            break;
        m_Items.pop_back();
        delete last;
    }
    m_Items.clear();
}

} // namespace CPCHAI
