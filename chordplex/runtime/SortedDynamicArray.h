#pragma once

#include <cstdint>
#include <cstdlib>

namespace CPG
{

// The index an item of a CSortedDynamicArray records of itself.
struct CSortedDynamicArrayLink
{
    std::uint16_t m_SortedIndex = 0;
};

// A sorted array of item pointers searched by halving. Item derives from
// CSortedDynamicArrayLink and supplies the static three-way comparisons
// SORTEDDYNAMICARRAYCompareKeyElement (key, item) and
// SORTEDDYNAMICARRAYCompareElementElement (item, item). It grows one slot at a
// time, never past 65535 items, and neither owns nor locks its items.
template <typename Key, typename Item> class CSortedDynamicArray
{
public:
    static constexpr std::uint16_t kMaxCount = 0xFFFF;

    CSortedDynamicArray() = default;
    ~CSortedDynamicArray() { std::free (m_Items); }
    CSortedDynamicArray (const CSortedDynamicArray&) = delete;
    CSortedDynamicArray& operator= (const CSortedDynamicArray&) = delete;

    // Caller's thread under the owner's lock (so are all operations).
    Item* Find (const Key& key) const noexcept
    {
        int low = 0;
        int high = static_cast<int> (m_Count) - 1;
        while (low <= high)
        {
            const int middle = low + (high - low) / 2;
            const int order = Item::SORTEDDYNAMICARRAYCompareKeyElement (key, m_Items[middle]);
            if (order == 0)
                return m_Items[middle];
            if (order < 0)
                high = middle - 1;
            else
                low = middle + 1;
        }
        return nullptr;
    }

    // Null when an equal item is present, the array is full or memory runs out.
    Item* Insert (Item* item) noexcept
    {
        if (item == nullptr || m_Count == kMaxCount)
            return nullptr;

        int low = 0;
        int high = static_cast<int> (m_Count) - 1;
        int index = 0;
        while (low <= high)
        {
            const int middle = low + (high - low) / 2;
            const int order = Item::SORTEDDYNAMICARRAYCompareElementElement (item, m_Items[middle]);
            if (order == 0)
                return nullptr;
            if (order < 0)
            {
                index = middle;
                high = middle - 1;
            }
            else
            {
                index = middle + 1;
                low = middle + 1;
            }
        }

        if (m_Count + 1 > m_Capacity)
        {
            // realloc: the allocator can often extend in place, which keeps
            // one-slot growth from copying the whole array every time.
            const std::uint16_t capacity = static_cast<std::uint16_t> (m_Capacity + 1);
            void* grown = std::realloc (m_Items, sizeof (Item*) * capacity);
            if (grown == nullptr)
                return nullptr;
            m_Items = static_cast<Item**> (grown);
            m_Capacity = capacity;
        }

        for (int i = m_Count; i > index; --i)
        {
            m_Items[i] = m_Items[i - 1];
            m_Items[i]->m_SortedIndex = static_cast<std::uint16_t> (i);
        }
        m_Items[index] = item;
        item->m_SortedIndex = static_cast<std::uint16_t> (index);
        ++m_Count;
        return item;
    }

    std::uint16_t GetCount() const noexcept { return m_Count; }
    std::uint16_t GetCapacity() const noexcept { return m_Capacity; }
    // Null past the end.
    Item* GetAt (std::uint16_t index) const noexcept { return index < m_Count ? m_Items[index] : nullptr; }

private:
    Item** m_Items = nullptr;
    std::uint16_t m_Capacity = 0;
    std::uint16_t m_Count = 0;
};

} // namespace CPG
