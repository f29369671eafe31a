/*
 * Exercises lists of texts and of text and value pairs, filled either from a fixed array or by a
 * provider asked entry by entry, and the counted references that name such lists. The tests create
 * their lists on the fixture's core, query or step them, and compare the answers with the small
 * tables below. A listener and a provider record how often they are called, which shows when a
 * list announces a change and when it answers from what it remembers. The last tests follow
 * ownership: chained lists, the core's trash can as the count of living objects, and references
 * that may outlive their collection.
 */
#include "AppMessageTestSupport.h"

#include "chordplex/core/IIndexList_Provider.h"
#include "chordplex/core/ISelectorItemList_Provider.h"
#include "chordplex/core/IValueListListener.h"
#include "chordplex/core/IndexList.h"
#include "chordplex/core/ListID.h"
#include "chordplex/core/ListIDCollection.h"
#include "chordplex/core/SelectorItemList.h"

#include <string>

using namespace AppMessageTest;
using CPCHAI::CIndexList;
using CPCHAI::CListID;
using CPCHAI::CSelectorItemList;

namespace
{
class ValueLists : public WithCore
{
};

const char* const kTexts[] = {"Off", "Low", "High"};
// The value 10 sits at both ends on purpose: a search must choose between entries 0 and 3, and 10
// is the first and the last value at once.
const CPNS::SelectorItem kItems[] = {{"Saw", 10}, {"Square", 20}, {"Sine", 30}, {"Saw again", 10}};

struct Listener : CPCHAI::IValueListListener
{
    void IndexListChanged (CIndexList*) override { ++indexChanges; }
    void SelectorItemListChanged (CSelectorItemList*, std::uint16_t size) override { sizes.push_back (size); }
    int indexChanges = 0;
    std::vector<std::uint16_t> sizes;
};

// Entry i is "item i" with value 100 + i; counts the questions.
struct Provider : CPNS::IIndexList_Provider, CPNS::ISelectorItemList_Provider
{
    void OnIndexList_GetItemText (CPNS::IIndexList*, std::uint16_t index, CPNS::UTF8String& text) override
    {
        ++asked;
        text = ("item " + std::to_string (index)).c_str();
    }
    void OnSelectorItemList_GetItem (CPNS::ISelectorItemList*, std::uint16_t index, CPNS::UTF8String& text,
                                     std::uint16_t& value) override
    {
        ++asked;
        text = ("item " + std::to_string (index)).c_str();
        value = (std::uint16_t) (100 + index);
    }
    // Both callbacks share this one counter, so a test can tell a fresh question from a remembered
    // answer.
    int asked = 0;
};
} // namespace

TEST_F (ValueLists, indexListTextsStopAtItsSize)
{
    Provider provider;
    Ref<CIndexList> fixed (CIndexList::CreateFromTexts (core, 3, kTexts, 1));
    Ref<CIndexList> provided (CIndexList::CreateWithProvider (core, 5, &provider, 2));
    ASSERT_TRUE (fixed);
    ASSERT_TRUE (provided);
    EXPECT_EQ (fixed->GetObjectType(), 9u);
    CPNS::UTF8String text;
    // The size itself is the first index refused: with 3 texts, index 2 gives "High" and index 3
    // fails.
    EXPECT_FALSE (fixed->GetItemText (3, text));
    ASSERT_TRUE (fixed->GetItemText (2, text));
    EXPECT_EQ (text, "High");
    // The provider would answer any index, so the refusal of 5 has to come from the list's own
    // bound.
    EXPECT_FALSE (provided->GetItemText (5, text));
    ASSERT_TRUE (provided->GetItemText (4, text));
    EXPECT_EQ (text, "item 4");
    EXPECT_FALSE (CIndexList::CreateFromTexts (core, 3, nullptr, 3)) << "a list needs its texts";
}

TEST_F (ValueLists, onlyProvidedListsAnnounceAChange)
{
    Provider provider;
    Listener listener;
    Ref<CIndexList> fixed (CIndexList::CreateFromTexts (core, 3, kTexts, 1));
    Ref<CIndexList> provided (CIndexList::CreateWithProvider (core, 5, &provider, 2));
    Ref<CSelectorItemList> items (CSelectorItemList::CreateFromItems (core, 4, kItems, 3));
    Ref<CSelectorItemList> providedItems (CSelectorItemList::CreateWithProvider (core, 2, &provider, 4));
    // The fixed lists get the listener too; otherwise their silence below would say nothing.
    for (auto* list : {fixed.get(), provided.get()})
        list->SetListener (&listener);
    for (auto* list : {items.get(), providedItems.get()})
        list->SetListener (&listener);

    // A list with fixed contents answers 7, keeps its size and calls nobody: the 9 passed to the
    // item list leaves it at 4 entries.
    EXPECT_EQ (fixed->NotifyContentChanged(), 7u);
    EXPECT_EQ (items->NotifyContentChanged (9), 7u);
    EXPECT_EQ (items->GetSize(), 4);
    EXPECT_EQ (listener.indexChanges, 0);
    EXPECT_TRUE (listener.sizes.empty());

    // A provided list accepts the call. The item list takes over the new size and hands it to the
    // listener, so exactly one 6 is recorded.
    EXPECT_EQ (provided->NotifyContentChanged(), 0u);
    EXPECT_EQ (providedItems->NotifyContentChanged (6), 0u);
    EXPECT_EQ (providedItems->GetSize(), 6);
    EXPECT_EQ (listener.indexChanges, 1);
    EXPECT_EQ (listener.sizes, (std::vector<std::uint16_t>{6}));
}

TEST_F (ValueLists, findValueGivesTheFirstEntryAndItsScaledPosition)
{
    Ref<CSelectorItemList> list (CSelectorItemList::CreateFromItems (core, 4, kItems, 1));
    CPNS::UTF8String text;
    std::uint16_t position = 0;
    // Entries 0 and 3 both hold 10; the text "Saw" rather than "Saw again" shows that the search
    // ends at the lower index.
    ASSERT_TRUE (list->FindValue (10, text, position));
    EXPECT_EQ (text, "Saw");
    EXPECT_EQ (position, 0);
    ASSERT_TRUE (list->FindValue (30, text, position));
    // The position is the index scaled by 65535 over the number of entries, in whole numbers:
    // entry 2 of 4 gives 131070 / 4 = 32767, with the half cut off. The last entry therefore stays
    // below 65535.
    EXPECT_EQ (position, 2 * 65535 / 4);
    EXPECT_FALSE (list->FindValue (11, text));
    std::uint16_t value = 0;
    EXPECT_FALSE (list->GetItem (4, text, value));
    ASSERT_TRUE (list->GetItem (1, text, value));
    EXPECT_EQ (value, 20);
}

TEST_F (ValueLists, steppingWrapsInModeTwoAndStopsAtTheEndsOtherwise)
{
    const CPNS::SelectorItem items[] = {{"A", 1}, {"B", 2}, {"C", 3}};
    Ref<CSelectorItemList> list (CSelectorItemList::CreateFromItems (core, 3, items, 1));
    struct Step
    {
        std::uint32_t mode;
        std::uint16_t current;
        std::int16_t step;
        std::uint16_t expected;
    };
    // Each row is mode, current value, step and expected value. In mode 2 a step past "C" (3)
    // lands on "A" (1) and a step back from 1 lands on 3. In modes 0 and 1 a step beyond an end
    // stops there, so 2 with +5 gives 3 and 2 with -5 gives 1. A step of 0 returns the current
    // entry.
    const Step steps[] = {
        {2, 3, +1, 1}, {0, 3, +1, 3}, {2, 1, -1, 3}, {0, 1, -1, 1},
        {0, 2, +5, 3}, {0, 2, -5, 1}, {0, 2, 0, 2},  {1, 3, +1, 3},
    };
    for (const Step& s : steps)
    {
        CPNS::UTF8String text;
        std::uint16_t value = 0;
        ASSERT_TRUE (list->StepValue (s.mode, s.current, s.step, text, value))
            << "mode " << s.mode << " from " << s.current << " by " << s.step;
        EXPECT_EQ (value, s.expected) << "mode " << s.mode << " from " << s.current << " by " << s.step;
    }
    CPNS::UTF8String text;
    std::uint16_t value = 0;
    // A step starts from the entry that holds the current value; 9 is in none, so even the
    // wrapping mode has nowhere to start and fails.
    EXPECT_FALSE (list->StepValue (2, 9, 1, text, value)) << "no entry holds the current value";
}

TEST_F (ValueLists, endsOfAProvidedListAreAskedOnceAndForgottenOnChange)
{
    Provider provider;
    Ref<CSelectorItemList> list (CSelectorItemList::CreateWithProvider (core, 3, &provider, 1));
    // The provider gives 100 + index, so the ends of three entries are 100 and 102.
    EXPECT_TRUE (list->IsFirstValue (100));
    EXPECT_TRUE (list->IsLastValue (102));
    EXPECT_FALSE (list->IsLastValue (101));
    // Three questions about the ends cost two calls, one for each end: the check of 101 is
    // answered from the remembered 102.
    EXPECT_EQ (provider.asked, 2);
    // The new size moves the last entry to index 4, value 104. If the old end were kept, 102 would
    // still count as the last value.
    list->NotifyContentChanged (5);
    EXPECT_TRUE (list->IsLastValue (104));

    Ref<CSelectorItemList> fixed (CSelectorItemList::CreateFromItems (core, 4, kItems, 2));
    EXPECT_TRUE (fixed->IsFirstValue (10));
    // The same value passes both checks, because the ends are compared by value and not by index.
    EXPECT_TRUE (fixed->IsLastValue (10));
    EXPECT_FALSE (fixed->IsLastValue (30));
}

TEST_F (ValueLists, aListReleasesTheRestOfItsChain)
{
    // Plain pointers instead of Ref, because the single Release below has to account for both
    // lists.
    CIndexList* first = CIndexList::CreateFromTexts (core, 3, kTexts, 1);
    CIndexList* second = CIndexList::CreateFromTexts (core, 3, kTexts, 2);
    // The chain takes over the reference to the second list, so it must not be released
    // separately.
    first->SetNext (second);
    EXPECT_EQ (core->GetTrashCan().GetCount(), 2u);
    first->Clear();
    EXPECT_EQ (first->GetSize(), 0);
    // Releasing the head takes its successor along, although the head was cleared before; the
    // count drops from 2 to 0.
    first->Release();
    EXPECT_EQ (core->GetTrashCan().GetCount(), 0u);
}

TEST_F (ValueLists, aListReferenceIsFoundAgainWhileHeldAndLeavesWhenReleased)
{
    CPCHAI::CListIDCollection collection;
    const CPNS::Endpoint owner (1, 2, 5, 7, 9); // module and number do not name the list
    CListID* first = collection.FindOrCreate (core, owner, CListID::indexList, 3);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->GetObjectType(), 0x800Bu);
    EXPECT_EQ (first->GetHookCounter(), 1u);
    // Each successful call adds a reference for its caller, also when the entry exists already:
    // the counter goes from 1 to 2.
    CListID* again = collection.FindOrCreate (core, CPNS::Endpoint (1, 2, 5, 0, 0), CListID::indexList, 3);
    EXPECT_EQ (again, first);
    EXPECT_EQ (first->GetHookCounter(), 2u);
    // The owner's 7 and 9 do not appear in the text; the last field is the list number 3.
    EXPECT_EQ (first->ToText(), "[0x0001,0x0002,0x00000005,0x0001,0x0003]");
    EXPECT_FALSE (first->IsEmpty());

    // The kind of list is part of the key: the same owner and number 3 give a second entry.
    CListID* other = collection.FindOrCreate (core, owner, CListID::selectorItemList, 3);
    EXPECT_NE (other, first);
    EXPECT_EQ (collection.GetCount(), 2);
    // An empty owner cannot name a list. The call returns null and leaves no entry, or the counts
    // below would be one too high.
    EXPECT_EQ (collection.FindOrCreate (core, CPNS::Endpoint(), CListID::indexList, 3), nullptr);

    // Two calls returned this reference, so two releases are due before its entry leaves the
    // collection.
    first->Release();
    first->Release();
    EXPECT_EQ (collection.GetCount(), 1);
    other->Release();
    EXPECT_EQ (collection.GetCount(), 0);
}

TEST_F (ValueLists, aReferenceOutlivingItsClearedCollectionIsSafe)
{
    CListID* reference = nullptr;
    {
        CPCHAI::CListIDCollection collection;
        std::vector<CListID*> held;
        for (std::uint16_t id = 0; id < 6; ++id) // past the first four entries
            held.push_back (collection.FindOrCreate (core, CPNS::Endpoint (1, 2, 5, 0, 0), CListID::indexList, id));
        EXPECT_EQ (collection.GetCount(), 6);
        EXPECT_EQ (collection.GetCapacity(), 8);
        // The reference with number 5 is kept back while the other five are released, so one entry
        // is still in use when the collection goes out of scope.
        reference = held.back();
        held.pop_back();
        for (CListID* made : held)
            made->Release();
        EXPECT_EQ (collection.GetCount(), 1);
    }
    // The collection was destroyed at the closing brace above, so this release must finish without
    // taking an entry out of it.
    reference->Release();
}

TEST_F (ValueLists, theRegistryMayDestroyAChainInAnyOrder)
{
    for (bool laterFirst : {false, true})
    {
        CSelectorItemList* a = CSelectorItemList::CreateFromItems (core, 4, kItems, 1);
        CSelectorItemList* b = CSelectorItemList::CreateFromItems (core, 4, kItems, 2);
        CSelectorItemList* c = CSelectorItemList::CreateFromItems (core, 4, kItems, 3);
        // The registry walks by handle: a chain from the later lists to the earlier meets its tail first.
        if (laterFirst)
        {
            c->SetNext (b);
            b->SetNext (a);
        }
        else
        {
            a->SetNext (b);
            b->SetNext (c);
        }
        // None of the three lists is released by hand. Each is known to the registry and two of
        // them are also held by a neighbour, so destroying one must neither destroy a neighbour
        // twice nor reach one that is already gone.
        core->GetTrashCan().DestroyAll();
        EXPECT_EQ (core->GetTrashCan().GetCount(), 0u) << laterFirst;
    }
}
