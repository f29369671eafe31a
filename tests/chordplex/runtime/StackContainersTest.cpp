/*
 * Exercises an intrusive linked list and a sorted array of pointers, neither of which owns its
 * items: the tests create the items and keep them alive while the containers point at them. Items
 * carry the container's bookkeeping themselves, as list pointers or as their index in the array,
 * so the tests check those fields after a change as well as the order. Lookup and ordering in the
 * array go through the static compare functions of Section. A run with fixed random keys compares
 * the array with std::set, and the last test drives it to its size limit.
 */
#include "chordplex/runtime/PList.h"
#include "chordplex/runtime/SortedDynamicArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{

struct ListItem : CPG::CPListLinks<ListItem>
{
    explicit ListItem (int v) : value (v) {}
    int value;
};

struct Section : CPG::CSortedDynamicArrayLink
{
    explicit Section (std::uint64_t k) : key (k) {}
    // Returns -1, 0 or 1, so key 5 against an item with key 7 gives -1. Comparing instead of
    // subtracting matters, because a difference of two 64-bit unsigned keys does not fit an int.
    static int SORTEDDYNAMICARRAYCompareKeyElement (std::uint64_t k, const Section* item)
    {
        return k < item->key ? -1 : (k > item->key ? 1 : 0);
    }
    // Forwards to the key comparison, so ordering two items and looking up a key cannot disagree.
    static int SORTEDDYNAMICARRAYCompareElementElement (const Section* a, const Section* b)
    {
        return SORTEDDYNAMICARRAYCompareKeyElement (a->key, b);
    }
    std::uint64_t key;
};

using SectionArray = CPG::CSortedDynamicArray<std::uint64_t, Section>;

// Follows the forward links from the first item; the callers check the end of the list separately
// through GetLast.
std::vector<int> values (const CPG::CPList<ListItem>& list)
{
    std::vector<int> result;
    for (ListItem* item = list.GetFirst(); item != nullptr; item = CPG::CPList<ListItem>::GetNext (item))
        result.push_back (item->value);
    return result;
}

} // namespace

TEST (PList, PopFrontReturnsItemsInPushOrderThenNull)
{
    ListItem a (1), b (2);
    CPG::CPList<ListItem> list;
    // Removing from an empty list and pushing null both return null and must leave the list usable
    // for the pushes below.
    EXPECT_EQ (list.Remove (&a), nullptr);
    EXPECT_EQ (list.PushBack (nullptr), nullptr);
    list.PushBack (&a);
    list.PushBack (&b);
    EXPECT_EQ (list.PopFront(), &a);
    EXPECT_EQ (list.PopFront(), &b);
    EXPECT_EQ (list.PopFront(), nullptr);
    EXPECT_EQ (list.GetCount(), 0u);
}

TEST (PList, RemoveFromAnyPositionKeepsFirstLastAndLinksSound)
{
    struct Case
    {
        int removed;
        std::vector<int> left;
    };
    // The first, middle and last of three items are removed in turn: taking out 1 must join 0 and
    // 2.
    const Case cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    for (const auto& c : cases)
    {
        ListItem items[] = {ListItem (0), ListItem (1), ListItem (2)};
        CPG::CPList<ListItem> list;
        for (auto& item : items)
            list.PushBack (&item);
        EXPECT_EQ (list.Remove (&items[c.removed]), &items[c.removed]);
        EXPECT_EQ (values (list), c.left);
        EXPECT_EQ (list.GetFirst()->value, c.left.front());
        EXPECT_EQ (list.GetLast()->value, c.left.back());
        EXPECT_EQ (list.GetLast()->m_PListNext, nullptr);
        EXPECT_EQ (items[c.removed].m_PListNext, nullptr);
        EXPECT_EQ (items[c.removed].m_PListPrevious, nullptr);
        // Pushing the removed item back works after its links were cleared.
        list.PushBack (&items[c.removed]);
        EXPECT_EQ (list.GetCount(), 3u);
    }
}

TEST (PList, RemovingAnItemOfNoListLeavesTheListIntact)
{
    ListItem a (1), stranger (9);
    CPG::CPList<ListItem> list;
    list.PushBack (&a);
    EXPECT_EQ (list.Remove (&stranger), nullptr);
    EXPECT_EQ (values (list), std::vector<int>{1});
}

TEST (SortedDynamicArray, DecreasingInsertsGrowOneSlotAndKeepIndexesTrue)
{
    // Declared before the array, so the items are destroyed after it.
    std::vector<std::unique_ptr<Section>> sections;
    SectionArray array;
    // Falling keys put the new item at index 0, so the items already there move up: when 19
    // arrives, 20 goes from index 0 to 1 and its m_SortedIndex has to follow.
    for (std::uint64_t key = 20; key > 0; --key)
    {
        sections.push_back (std::make_unique<Section> (key));
        ASSERT_EQ (array.Insert (sections.back().get()), sections.back().get());
        EXPECT_EQ (array.GetCapacity(), array.GetCount());
        for (std::uint16_t i = 0; i < array.GetCount(); ++i)
            ASSERT_EQ (array.GetAt (i)->m_SortedIndex, i);
    }
    for (std::uint16_t i = 0; i < array.GetCount(); ++i)
        EXPECT_EQ (array.GetAt (i)->key, i + 1u);

    // Key 5 is already present, so the array refuses this item and keeps no pointer to it.
    Section duplicate (5);
    EXPECT_EQ (array.Insert (&duplicate), nullptr);
    EXPECT_EQ (array.GetCount(), 20u);
}

TEST (SortedDynamicArray, MatchesStdSetUnderRandomInsertsAndFinds)
{
    // The fixed seed makes a failure repeatable. The 1500 inserts draw from 2001 possible keys, so
    // duplicates and failed finds both occur.
    std::mt19937 random (7);
    std::uniform_int_distribution<std::uint64_t> keyOf (0, 2000);
    std::vector<std::unique_ptr<Section>> owned;
    std::set<std::uint64_t> model;
    SectionArray array;
    for (int step = 0; step < 3000; ++step)
    {
        const auto key = keyOf (random);
        if (step % 2 == 0)
        {
            owned.push_back (std::make_unique<Section> (key));
            // The set reports whether the key was new, and the array must accept or refuse the
            // item accordingly.
            const bool fresh = model.insert (key).second;
            ASSERT_EQ (array.Insert (owned.back().get()) != nullptr, fresh);
        }
        else
        {
            Section* found = array.Find (key);
            ASSERT_EQ (found != nullptr, model.count (key) == 1);
            if (found != nullptr)
            {
                ASSERT_EQ (found->key, key);
            }
        }
    }
    std::uint16_t i = 0;
    for (auto key : model)
    {
        ASSERT_EQ (array.GetAt (i)->key, key);
        ASSERT_EQ (array.GetAt (i)->m_SortedIndex, i);
        ++i;
    }
    // After the loop i equals the number of items, the first index past the end.
    EXPECT_EQ (array.GetAt (i), nullptr);
}

TEST (SortedDynamicArray, RefusesToGrowPast65535Items)
{
    std::vector<Section> sections;
    // The array keeps pointers into this vector, so it must not reallocate: room is reserved for
    // the 65535 accepted items and the refused one.
    sections.reserve (65536);
    SectionArray array;
    for (std::uint64_t key = 0; key < 65535; ++key)
    {
        sections.emplace_back (key);
        ASSERT_NE (array.Insert (&sections.back()), nullptr);
    }
    // Cut to 16 bits, 70000 would be 4464, a key that is present. The failing Find below therefore
    // also shows that keys are compared at full width.
    sections.emplace_back (70000);
    EXPECT_EQ (array.Insert (&sections.back()), nullptr);
    EXPECT_EQ (array.GetCount(), 65535u);
    EXPECT_EQ (array.Find (70000), nullptr);
    EXPECT_EQ (array.Find (65534)->key, 65534u);
}
