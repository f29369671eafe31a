/*
 * Pairs a section with its display name and defines the order in which a sorted list keeps such
 * items. Both comparisons end in the key form, so a search by key and the order between items
 * can't disagree.
 */
#pragma once

#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPCHAI
{

// The display name of one section of a device's ports.
class SectionNameItem
{
public:
    SectionNameItem (const CPNS::SectionID& section, const CPNS::UTF8String& name) : m_Section (section), m_Name (name)
    {
    }
    virtual ~SectionNameItem() = default;

    const CPNS::SectionID& GetSectionID() const noexcept { return m_Section; }
    const CPNS::UTF8String& GetName() const noexcept { return m_Name; }
    // The name takes no part in the ordering, so it may change while the item sits in a sorted
    // list.
    void SetName (const CPNS::UTF8String& name) { m_Name = name; }
    std::uint16_t GetPosition() const noexcept { return m_Position; }
    void SetPosition (std::uint16_t position) noexcept { m_Position = position; }

    // -1, 0 or 1: the 64-bit section value first, then the index, both unsigned.
    static int SORTEDDYNAMICARRAYCompareElementElement (const SectionNameItem* a, const SectionNameItem* b) noexcept
    {
        return SORTEDDYNAMICARRAYCompareKeyElement (a->m_Section, b);
    }
    static int SORTEDDYNAMICARRAYCompareKeyElement (const CPNS::SectionID& key, const SectionNameItem* item) noexcept
    {
        // Needs only operator<: when neither side is less, the two count as equal.
        return key < item->m_Section ? -1 : item->m_Section < key ? 1 : 0;
    }

private:
    CPNS::SectionID m_Section;
    CPNS::UTF8String m_Name;
    std::uint16_t m_Position = 0;
};

} // namespace CPCHAI
