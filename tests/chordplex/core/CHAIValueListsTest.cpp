/*
 * Checks the value lists a CHAI hands out, from the numbering of their ids to the update messages
 * about them that reach output handlers. The first tests use the id counter alone and a bare core,
 * and look at ids, chain order, refused sizes and repeated release. The later ones use an output
 * on a test manager: a content change travels as a message, and the handler is given a reference
 * that names the list by owner, kind and id. Such a reference stays in the CHAI's collection only
 * while somebody holds it, so the recorder acquires the first one it sees and has to drop it
 * again.
 */
#include "AppMessageTestSupport.h"
#include "OutputTestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/IIndexList_Provider.h"
#include "chordplex/core/IInput.h"
#include "chordplex/core/ISelectorItemList_Provider.h"
#include "chordplex/core/IndexList.h"
#include "chordplex/core/ListID.h"
#include "chordplex/core/ListIDCounter.h"
#include "chordplex/core/SelectorItemList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using CPCHAI::CIndexList;
using CPCHAI::CListIDCounter;
using CPCHAI::CSelectorItemList;

namespace
{
using CHAIValueLists = AppMessageTest::WithCore;

// Three entries, so a list made from them may ask for at most 3: the array's length is lost once
// it is passed as a pointer. The same goes for the two items below.
const char* const kTexts[] = {"Off", "Low", "High"};
const CPNS::SelectorItem kItems[] = {{"Saw", 10}, {"Square", 20}};

// One object serves both list kinds; the create function it is passed to decides which interface
// is used. It has no state, so several lists can share it.
struct Provider : CPNS::IIndexList_Provider, CPNS::ISelectorItemList_Provider
{
    void OnIndexList_GetItemText (CPNS::IIndexList*, std::uint16_t, CPNS::UTF8String& text) override { text = "p"; }
    void OnSelectorItemList_GetItem (CPNS::ISelectorItemList*, std::uint16_t, CPNS::UTF8String& text,
                                     std::uint16_t& value) override
    {
        text = "p";
        value = 1;
    }
};

// The id is read from the concrete class and the cast's result is used unchecked, so the list has
// to be a CIndexList. The overload below has the same need for its own kind.
std::uint16_t IdOf (CPNS::IIndexList* list)
{
    return dynamic_cast<CIndexList*> (list)->GetListID();
}
std::uint16_t IdOf (CPNS::ISelectorItemList* list)
{
    return dynamic_cast<CSelectorItemList*> (list)->GetListID();
}
} // namespace

TEST (ListIDCounter, handsOutTheCounterSkippingIdsInUseAndWrapsFromTheLastIdToOne)
{
    struct Row
    {
        const char* what;
        std::uint16_t start;
        // Stays the same through the three takes, so ids already handed out are avoided only
        // because the counter moves on. In the last row the search starts at 0xFFFF, finds that
        // and 1 in use, and so gives 2 first.
        std::set<std::uint16_t> inUse;
        std::vector<std::uint16_t> expected; // three takes
    } rows[] = {
        {"fresh", 1, {}, {1, 2, 3}},
        {"in use skipped", 1, {1, 3}, {2, 4, 5}},
        {"0xFFFF is an id, then 1", 0xFFFE, {}, {0xFFFE, 0xFFFF, 1}},
        {"wrap skips in use", 0xFFFF, {0xFFFF, 1}, {2, 3, 4}},
    };
    for (const Row& row : rows)
    {
        CListIDCounter counter (row.start);
        std::vector<std::uint16_t> taken;
        for (int i = 0; i < 3; ++i)
            taken.push_back (counter.Take ([&] (std::uint16_t id) { return row.inUse.count (id) != 0; }));
        EXPECT_EQ (taken, row.expected) << row.what;
    }

    CListIDCounter full (7);
    EXPECT_EQ (full.Take ([] (std::uint16_t) { return true; }), CListIDCounter::kNone)
        << "every id taken ends the search instead of spinning";
}

TEST_F (CHAIValueLists, eachKindNumbersItsListsFromOneAndKeepsTheNewestFirst)
{
    Provider provider;
    CPNS::IIndexList* first = chai().CreateIndexList (3, kTexts);
    CPNS::IIndexList* second = chai().CreateIndexList (4, &provider);
    CPNS::ISelectorItemList* items = chai().CreateSelectorItemList (2, kItems);
    CPNS::ISelectorItemList* provided = chai().CreateSelectorItemList (6, &provider);
    ASSERT_TRUE (first && second && items && provided);

    EXPECT_EQ (IdOf (first), 1);
    EXPECT_EQ (IdOf (second), 2);
    EXPECT_EQ (IdOf (items), 1) << "selector item lists count on their own";
    EXPECT_EQ (IdOf (provided), 2);
    EXPECT_EQ (second->GetSize(), 4);
    EXPECT_EQ (provided->GetSize(), 6);
    EXPECT_EQ (dynamic_cast<CIndexList*> (second)->GetNext(), first) << "a new list goes to the front";

    // A released id is not handed out again while the counter has not come round.
    ASSERT_TRUE (chai().ReleaseIndexList (first));
    // Id 1 is free again here, but the counter already stands at 3. The new list goes in front, so
    // the chain reads third, second.
    CPNS::IIndexList* third = chai().CreateIndexList (1, kTexts);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (IdOf (third), 3);
    EXPECT_EQ (dynamic_cast<CIndexList*> (second)->GetNext(), nullptr) << "the released list left the chain";
    EXPECT_EQ (dynamic_cast<CIndexList*> (third)->GetNext(), second);

    EXPECT_TRUE (chai().ReleaseIndexList (second)) << "from the middle of the chain";
    EXPECT_TRUE (chai().ReleaseIndexList (third));
    EXPECT_TRUE (chai().ReleaseSelectorItemList (items));
    EXPECT_TRUE (chai().ReleaseSelectorItemList (provided));
    // WithCore checks that nothing of them is left in the registry.
}

TEST_F (CHAIValueLists, aListReleasedOnceOrNeverMadeHereIsNotReleasedAgain)
{
    CPNS::IIndexList* list = chai().CreateIndexList (3, kTexts);
    CPNS::ISelectorItemList* items = chai().CreateSelectorItemList (2, kItems);
    ASSERT_TRUE (list && items);
    ASSERT_TRUE (chai().ReleaseIndexList (list));
    // The pointer is gone: the CHAI must only compare it (the sanitizers would see a read).
    EXPECT_FALSE (chai().ReleaseIndexList (list));
    EXPECT_FALSE (chai().ReleaseIndexList (nullptr));

    // Made straight from the class and never linked into the CHAI's chain. It is a live list, so
    // the refusal comes from the chain search and not from a dead or null pointer.
    AppMessageTest::Ref<CIndexList> foreign (CIndexList::CreateFromTexts (core, 3, kTexts, 9));
    EXPECT_FALSE (chai().ReleaseIndexList (foreign.get())) << "not in the CHAI's chain";
    EXPECT_TRUE (chai().ReleaseSelectorItemList (items));
    EXPECT_FALSE (chai().ReleaseSelectorItemList (items));
}

TEST_F (CHAIValueLists, listsWithoutEntriesOrTooManyForTheirSizeAreNotMade)
{
    Provider provider;
    // The casts pick the overload: a bare nullptr would fit both the array form and the provider
    // form.
    EXPECT_EQ (chai().CreateIndexList (3, static_cast<const char* const*> (nullptr)), nullptr);
    EXPECT_EQ (chai().CreateIndexList (2, static_cast<CPNS::IIndexList_Provider*> (nullptr)), nullptr);
    EXPECT_EQ (chai().CreateSelectorItemList (2, static_cast<const CPNS::SelectorItem*> (nullptr)), nullptr);
    // A size has to fit 16 bits: 0x10000 would become 0 and 0x10001 would become 1, so both are
    // refused instead of narrowed. 0xFFFF is the largest size that still fits, and the list at the
    // end of this test shows that it is accepted.
    EXPECT_EQ (chai().CreateIndexList (0x10000, &provider), nullptr) << "would wrap to a list of 0 entries";
    EXPECT_EQ (chai().CreateSelectorItemList (0x10001, &provider), nullptr);

    // Nothing refused used up an id.
    CPNS::IIndexList* list = chai().CreateIndexList (0xFFFF, &provider);
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (IdOf (list), 1);
    EXPECT_EQ (list->GetSize(), 0xFFFF);
    EXPECT_TRUE (chai().ReleaseIndexList (list));
}

TEST_F (CHAIValueLists, listsStillHeldAtTheEndAreReleasedWithTheCHAI)
{
    Provider provider;
    // The test releases none of these lists on purpose. Three of each kind give the core chains
    // with more than one link to clear.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE (chai().CreateIndexList (3, kTexts), nullptr);
        ASSERT_NE (chai().CreateSelectorItemList (4, &provider), nullptr);
    }
    // The leak check sees it if the core leaves one behind.
    delete core;
    // Leaves the fixture's pointer on a live core again instead of on the deleted one.
    core = new AppMessageTest::BareCore();
}

namespace
{
using namespace OutputTest;

// The list references an output hands over, as texts, keeping the first one.
// Told on the CHAI thread, read by the test.
class ListUpdates : public SeenLog, public CPNS::IOutput_NotificationHandler
{
public:
    void OnOutput_UpdateIndexListContent (CPNS::IOutput*, CPNS::IListID* list) override { Keep (list, "index "); }
    void OnOutput_UpdateSelectorItemListContent (CPNS::IOutput*, CPNS::IListID* list, std::uint16_t size) override
    {
        Keep (list, "selector " + std::to_string (size) + " ");
    }
    // Gives back a reference still held when a test ends early; after an earlier Drop there is
    // nothing left to release.
    ~ListUpdates() override { Drop(); }

    // A copy made under the lock. Only the first reference was acquired, so the others may already
    // be gone: compare these pointers, but do not read through them.
    std::vector<CPNS::IListID*> References() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_References;
    }
    // Null before the first update and after Drop. The pointer is good only until Drop gives up
    // the hold.
    CPNS::IListID* Kept() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_Kept;
    }
    void Drop()
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        if (m_Kept != nullptr)
            m_Kept->Release();
        // Cleared so that a second Drop, or the destructor, does not release the same hold twice.
        m_Kept = nullptr;
    }

private:
    // Runs inside the callback, where the reference can be read without a hold of its own. The
    // text is copied out at once because later only the acquired reference may still be read.
    void Keep (CPNS::IListID* list, const std::string& what)
    {
        Add (what + list->ToText().GetText());
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_References.push_back (list);
        if (m_Kept == nullptr)
        {
            m_Kept = list;
            // This hold keeps the reference in the CHAI's collection after the callback returns;
            // Drop is its counterpart.
            list->Acquire();
        }
    }

    // Guards the two members below; mutable so that the const readers can lock it.
    mutable std::mutex m_Mutex;
    std::vector<CPNS::IListID*> m_References;
    CPNS::IListID* m_Kept = nullptr;
};
} // namespace

TEST_F (OutputOnTestManager, aListUpdateReachesTheHandlersAsAReferenceToTheSendersListKeptWhileHeld)
{
    ListUpdates updates;
    output->RegisterNotificationHandler (&updates);

    // Two updates for the same list come first, so the second arrives while the recorder holds the
    // reference made for the first. The selector item list also has id 3 but is of another kind,
    // so it gets a reference of its own.
    FromPeer (CAppInternalControlMessage::CreateUpdateIndexListContent (chai, 3));
    FromPeer (CAppInternalControlMessage::CreateUpdateIndexListContent (chai, 3));
    FromPeer (CAppInternalControlMessage::CreateUpdateSelectorItemListContent (chai, 3, 12));
    FromPeer (CAppInternalControlMessage::CreateUpdateIndexListContent (chai, 4), kPeerModule);

    // In each text the first three fields name the owning device, then comes the kind, 0x0001 for
    // an index list and 0x0002 for a selector item list, and last the list's id.
    EXPECT_EQ (updates.Seen(), std::vector<std::string> ({
                                   "index [0x2222,0x0010,0x00000005,0x0001,0x0003]",
                                   "index [0x2222,0x0010,0x00000005,0x0001,0x0003]",
                                   "selector 12 [0x2222,0x0010,0x00000005,0x0002,0x0003]",
                                   "index [0x2222,0x0010,0x00000005,0x0001,0x0004]",
                               }));
    const std::vector<CPNS::IListID*> references = updates.References();
    ASSERT_EQ (references.size(), 4u);
    EXPECT_EQ (references[1], references[0]) << "the same list while a handler holds it";
    // The one hold is the recorder's: the second update handed out the same reference without
    // leaving another hold on it.
    EXPECT_EQ (updates.Kept()->GetHookCounter(), 1u);

    // The CHAI stays locked across both counts, so the difference between them comes from Drop and
    // not from other work on its thread.
    chai->CHAILock();
    EXPECT_EQ (chai->GetListIDs().GetCount(), 1u) << "references nobody kept have left the collection";
    updates.Drop();
    EXPECT_EQ (chai->GetListIDs().GetCount(), 0u);
    chai->CHAIUnlock();
    // The recorder is a local object, so the output has to let go of it before the test returns.
    output->UnregisterNotificationHandler (&updates);
}

TEST_F (OutputOnTestManager, aChangedListOfThisCHAIReachesTheOutputsFeedingAnInputThatShowsIt)
{
    struct Provider : CPNS::IIndexList_Provider, CPNS::ISelectorItemList_Provider
    {
        void OnIndexList_GetItemText (CPNS::IIndexList*, std::uint16_t, CPNS::UTF8String& text) override { text = "p"; }
        void OnSelectorItemList_GetItem (CPNS::ISelectorItemList*, std::uint16_t index, CPNS::UTF8String& text,
                                         std::uint16_t& value) override
        {
            text = "p";
            value = index;
        }
    } provider;
    CPNS::ICHAI& api = *chai;
    // Created first so that it takes id 1 and leaves id 2 to the index list that is shown. The
    // item list gets id 1 from its own counter. The expected texts below end in these ids.
    CPNS::IIndexList* unshown = api.CreateIndexList (2, &provider);
    CPNS::IIndexList* indexes = api.CreateIndexList (4, &provider);
    CPNS::ISelectorItemList* items = api.CreateSelectorItemList (3, &provider);
    ASSERT_TRUE (unshown && indexes && items);

    CPNS::IInput* input = device->AddInput ("In", 0, CPNS::SectionID());
    ASSERT_NE (input, nullptr);
    ASSERT_NE (input->CreateModifierParameter ("Level", 1, indexes, 0, "", "", "", 0, 0, 0, 0), nullptr);
    ASSERT_NE (input->CreateSelectorParameter ("Wave", 2, nullptr, items, 0, 0, 0), nullptr);
    EXPECT_EQ (indexes->NotifyContentChanged(), 0u) << "an input without sources sends nothing";

    ListUpdates updates;
    output->RegisterNotificationHandler (&updates);
    ASSERT_EQ (output->AddDestination (input->GetEndpoint()), 0u);
    // The connect may still be under way when AddDestination returns. A change notified in that
    // gap would find an input without a source and send nothing, as above, and the wait for two
    // updates would fail.
    ASSERT_TRUE (WaitUntil ([&] { return input->HasSource(); })) << "the connect came round through the manager";

    // The calls return 0 whether or not a message goes out, so only the recorder shows what was
    // sent. The list that no parameter shows is notified first: had it been sent, its text would
    // stand ahead of the two expected ones.
    EXPECT_EQ (unshown->NotifyContentChanged(), 0u);
    EXPECT_EQ (indexes->NotifyContentChanged(), 0u);
    // The 5 travels with the update as the list's size. The list was made with 3, so the text
    // shows that the argument is what arrives.
    EXPECT_EQ (items->NotifyContentChanged (5), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return updates.Count() >= 2; }));
    const CPNS::DeviceID& d = device->GetIdentity();
    // Two values of 4 hex digits and one of 8, with their prefixes and commas, take 24 characters
    // and a terminator, so 32 is enough. The text is built from the device's own identity, so the
    // test does not depend on which numbers it was given.
    char owner[32];
    std::snprintf (owner, sizeof owner, "0x%04x,0x%04x,0x%08x", d.brandID, d.modelID, d.dupNumber);
    EXPECT_EQ (updates.Seen(), std::vector<std::string> ({"index [" + std::string (owner) + ",0x0001,0x0002]",
                                                          "selector 5 [" + std::string (owner) + ",0x0002,0x0001]"}))
        << "only the lists a parameter shows, named by their owner, kind and id";
    // Unregistering comes before Drop: an update arriving in between would make the recorder take
    // a new hold.
    output->UnregisterNotificationHandler (&updates);
    updates.Drop();
}
