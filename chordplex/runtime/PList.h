#pragma once

#include <cstdint>

namespace CPG
{

// The links an item of a CPList carries; the list never allocates.
template <typename Item> struct CPListLinks
{
    Item* m_PListPrevious = nullptr;
    Item* m_PListNext = nullptr;
};

// Intrusive doubly linked list. It neither owns nor locks its items: the owner
// guards it and takes an item out before the item dies.
template <typename Item> class CPList
{
public:
    CPList() = default;
    CPList (const CPList&) = delete;
    CPList& operator= (const CPList&) = delete;

    // Caller's thread under the owner's lock.
    Item* PushBack (Item* item) noexcept
    {
        if (item == nullptr)
            return nullptr;

        item->m_PListNext = nullptr;
        item->m_PListPrevious = m_Last;
        if (m_Last != nullptr)
            m_Last->m_PListNext = item;
        else
            m_First = item;
        m_Last = item;
        ++m_Count;
        return item;
    }

    // Caller's thread under the owner's lock. An item that is plainly not in
    // this list is refused rather than corrupting first and last.
    Item* Remove (Item* item) noexcept
    {
        if (item == nullptr || m_Count == 0)
            return nullptr;
        if ((item->m_PListPrevious == nullptr && m_First != item) || (item->m_PListNext == nullptr && m_Last != item))
            return nullptr;

        if (item->m_PListPrevious != nullptr)
            item->m_PListPrevious->m_PListNext = item->m_PListNext;
        else
            m_First = item->m_PListNext;

        if (item->m_PListNext != nullptr)
            item->m_PListNext->m_PListPrevious = item->m_PListPrevious;
        else
            m_Last = item->m_PListPrevious;

        item->m_PListPrevious = nullptr;
        item->m_PListNext = nullptr;
        --m_Count;
        return item;
    }

    // Caller's thread under the owner's lock.
    Item* PopFront() noexcept { return m_First != nullptr ? Remove (m_First) : nullptr; }

    Item* GetFirst() const noexcept { return m_First; }
    Item* GetLast() const noexcept { return m_Last; }
    static Item* GetNext (const Item* item) noexcept { return item != nullptr ? item->m_PListNext : nullptr; }
    static Item* GetPrevious (const Item* item) noexcept { return item != nullptr ? item->m_PListPrevious : nullptr; }
    std::uint32_t GetCount() const noexcept { return m_Count; }
    bool IsEmpty() const noexcept { return m_Count == 0; }

private:
    Item* m_First = nullptr;
    Item* m_Last = nullptr;
    std::uint32_t m_Count = 0;
};

} // namespace CPG
