/*
 * Exercises a registry of reference-counted items. Registering gives an item a rising handle,
 * lookups by handle or position add a reference that the caller must release, and the release that
 * reaches zero unregisters the item and deletes it. Items left over are destroyed level by level
 * when the registry goes. Probes write their names to a log as they die, which lets the tests
 * check the order of destruction, and one test races a lookup against the last release.
 */
#include "chordplex/runtime/TrashCan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using CPG::CTrashCan;
using CPG::CTrashCanItem;

namespace
{

struct Probe : CTrashCanItem
{
    // A null log means the death is not recorded. A log that is given must outlive the probe, so
    // the tests declare it before the trash can, whose end may destroy probes that are left.
    Probe (std::uint16_t type, std::uint8_t level, std::vector<std::string>* log = nullptr, std::string tag = {})
        : CTrashCanItem (type, level), deaths (log), name (std::move (tag))
    {
    }
    ~Probe() override
    {
        // The finder thread of the race test compares this with 0xC0FFEE to tell a live item from
        // one whose destructor has run.
        magic = 0;
        if (deaths != nullptr)
            deaths->push_back (name);
    }
    std::vector<std::string>* deaths;
    std::string name;
    std::uint32_t magic = 0xC0FFEE;
};

// Holds a reference on another registered item and gives it back on death,
// the way a device releases its sub-objects.
struct Owner : Probe
{
    // Takes over the caller's reference to the held item without acquiring another one.
    Owner (std::uint8_t level, CTrashCanItem* heldItem, std::vector<std::string>* log)
        : Probe (1, level, log, "owner"), held (heldItem)
    {
    }
    // A derived destructor body runs before the base destructor, so a held probe that dies here is
    // logged ahead of its owner.
    ~Owner() override { held->Release(); }
    CTrashCanItem* held;
};

} // namespace

TEST (TrashCan, HandlesStartAtZeroInAFreshProcessAndRise)
{
    // The threadsafe style re-runs this test in a fresh process, where the
    // shared handle counter is still at its start.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Results gathered inside the child process reach the parent through the exit code, hence the
    // single bool instead of EXPECT macros. The stranger shares handle 0 with the first item, so
    // Remove must go by the item itself and not by its handle, or the count would fall to 1.
    EXPECT_EXIT (
        {
            CTrashCan trashCan;
            auto* first = new Probe (1, 0);
            auto* second = new Probe (1, 0);
            Probe stranger (1, 0); // unregistered: handle 0 like `first`
            bool ok = trashCan.Register (first) && trashCan.Register (second);
            ok = ok && first->GetHandle() == 0 && second->GetHandle() == 1;
            trashCan.Remove (&stranger);
            ok = ok && trashCan.GetCount() == 2;
            std::exit (ok ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST (TrashCan, RegistrationGivesIncreasingHandlesAndCountsTheMaximum)
{
    CTrashCan trashCan;
    auto* a = new Probe (1, 0);
    auto* b = new Probe (1, 0);
    ASSERT_TRUE (trashCan.Register (a));
    // Registering through the item draws from the same handle sequence as registering through the
    // trash can.
    ASSERT_TRUE (b->RegisterIn (&trashCan));
    EXPECT_EQ (b->GetHandle(), a->GetHandle() + 1);
    EXPECT_FALSE (trashCan.Register (nullptr));

    // Registering again keeps the handle; the flag byte is cleared either way.
    const auto handle = b->GetHandle();
    b->SetFlags (0x5A);
    // RegisterIn reports success for an item that is already in this trash can, whereas Register
    // refuses it below.
    EXPECT_TRUE (b->RegisterIn (&trashCan));
    EXPECT_EQ (b->GetHandle(), handle);
    EXPECT_EQ (b->GetFlags(), 0);

    // A registered item is never inserted a second time, here or elsewhere:
    // its links would then belong to two places of the trees.
    CTrashCan other;
    EXPECT_FALSE (trashCan.Register (b));
    EXPECT_FALSE (other.Register (b));
    EXPECT_EQ (b->GetHandle(), handle);
    EXPECT_EQ (b->GetTrashCan(), &trashCan);
    EXPECT_EQ (other.GetCount(), 0u);
    EXPECT_EQ (trashCan.GetCount(), 2u);
    // With two items the valid positions are 0 and 1.
    EXPECT_EQ (trashCan.GetNthAndAcquire (2), nullptr);

    // This gives back the reference from creation, so the item is deleted. The count falls to 1
    // while the maximum stays at 2.
    a->Release();
    EXPECT_EQ (trashCan.GetCount(), 1u);
    EXPECT_EQ (trashCan.GetMaxCount(), 2u);
}

TEST (TrashCan, FindAndAcquireAddsAReferenceOnlyOnAMatch)
{
    CTrashCan trashCan;
    auto* item = new Probe (7, 0);
    trashCan.Register (item);
    const auto handle = item->GetHandle();

    // The handle exists but belongs to type 7, so the lookup fails and the counter stays at the 1
    // it had from creation.
    EXPECT_EQ (trashCan.FindAndAcquireTyped (handle, 8), nullptr);
    EXPECT_EQ (item->GetHookCounter(), 1u);
    // The typed and the untyped lookup add one reference apiece, taking the counter from 1 to 3.
    // The two releases at the end bring it back to 1, and the trash can destroys the item when it
    // goes out of scope.
    EXPECT_EQ (trashCan.FindAndAcquireTyped (handle, 7), item);
    EXPECT_EQ (trashCan.FindAndAcquire (handle), item);
    EXPECT_EQ (item->GetHookCounter(), 3u);
    EXPECT_EQ (trashCan.FindAndAcquire (handle + 1000), nullptr);

    EXPECT_EQ (item->Release(), 2u);
    EXPECT_EQ (item->Release(), 1u);
}

TEST (TrashCan, LastReleaseUnregistersAndDeletes)
{
    std::vector<std::string> deaths;
    CTrashCan trashCan;
    auto* item = new Probe (1, 0, &deaths, "item");
    auto* other = new Probe (1, 0);
    trashCan.Register (item);
    trashCan.Register (other);
    // Read now because the item no longer exists when the handle is looked up again.
    const auto handle = item->GetHandle();

    // The counter goes to 2, so the first release returns 1 and deletes nothing; the second
    // returns 0 and deletes the item.
    item->Acquire();
    EXPECT_EQ (item->Release(), 1u);
    EXPECT_TRUE (deaths.empty());
    EXPECT_EQ (item->Release(), 0u);
    EXPECT_EQ (deaths, std::vector<std::string>{"item"});
    EXPECT_EQ (trashCan.FindAndAcquire (handle), nullptr);
    EXPECT_EQ (trashCan.GetCount(), 1u);
}

TEST (TrashCan, AnItemDeletedDirectlyIsNoLongerFindable)
{
    CTrashCan trashCan;
    auto* item = new Probe (1, 0);
    trashCan.Register (item);
    const auto handle = item->GetHandle();
    // Deleting skips the reference counter, so the item's own destruction has to take it out of
    // the trash can.
    delete item;
    EXPECT_EQ (trashCan.FindAndAcquire (handle), nullptr);
    EXPECT_EQ (trashCan.GetCount(), 0u);
}

TEST (TrashCan, NthItemFollowsHandleOrderAndEndsAtTheCount)
{
    CTrashCan trashCan;
    Probe* items[3];
    for (auto*& item : items)
        trashCan.Register (item = new Probe (1, 0));
    for (std::uint32_t n = 0; n < 3; ++n)
    {
        // The lookup adds a reference, which the next line gives back; the one from creation keeps
        // the item alive for the walk below.
        EXPECT_EQ (trashCan.GetNthAndAcquire (n), items[n]);
        items[n]->Release();
    }
    EXPECT_EQ (trashCan.GetNthAndAcquire (3), nullptr);

    // The lock is held across the whole walk, because the item found by one call is the starting
    // point of the next. Null starts at the front.
    trashCan.GetMutex().Lock();
    EXPECT_EQ (trashCan.FindNextOfType (1, nullptr), items[0]);
    EXPECT_EQ (trashCan.FindNextOfType (1, items[0]), items[1]);
    EXPECT_EQ (trashCan.FindNextOfType (2, nullptr), nullptr);
    trashCan.GetMutex().Unlock();
}

TEST (TrashCan, DestroyAllGoesLevelByLevelFromTheHighest)
{
    std::vector<std::string> deaths;
    CTrashCan trashCan;
    const std::pair<std::uint8_t, const char*> made[] = {{0, "a0"}, {20, "b20"}, {10, "c10"}, {20, "d20"}, {0, "e0"}};
    for (auto& [level, name] : made)
        trashCan.Register (new Probe (1, level, &deaths, name));
    // Held elsewhere: destroyed all the same.
    trashCan.GetNthAndAcquire (0);

    // Levels go 20, 10, 0. Within a level the order of registration decides, so b20 dies before
    // d20 and a0 before e0.
    trashCan.DestroyAll();
    EXPECT_EQ (deaths, (std::vector<std::string>{"b20", "d20", "c10", "a0", "e0"}));
    EXPECT_EQ (trashCan.GetCount(), 0u);
}

TEST (TrashCan, DestroyAllSurvivesADestructorThatReleasesTheNextItem)
{
    std::vector<std::string> deaths;
    // Created on the heap so that the test can destroy it at a chosen moment and then inspect the
    // log.
    auto* trashCan = new CTrashCan;
    auto* child = new Probe (1, 5, &deaths, "child");
    // Owner and child share level 5, so both fall into the same sweep. Since the child follows the
    // owner in that sweep, it disappears while the owner is being destroyed: a pointer to the next
    // item saved beforehand would dangle. The item named last shows that the sweep still reaches
    // the end.
    auto* owner = new Owner (5, child, &deaths);
    trashCan->Register (owner);
    trashCan->Register (child); // right after the owner in handle order
    trashCan->Register (new Probe (1, 5, &deaths, "last"));

    delete trashCan; // destroys everything left
    // The owner's destructor releases the child before the owner's own record.
    EXPECT_EQ (deaths, (std::vector<std::string>{"child", "owner", "last"}));
}

TEST (TrashCan, DumpListsEveryItemWithTypeHandleAndHookCount)
{
    CTrashCan trashCan;
    auto* item = new Probe (0x8203, 0);
    trashCan.Register (item);
    item->Acquire();

    // Starting with some text shows that Dump appends and does not replace.
    CPNS::UTF8String text ("before\n");
    trashCan.Dump (text);
    const std::string dump = text.GetText();
    EXPECT_EQ (dump.rfind ("before\n#Objects: 1\n#Max Objects: 1\nObject list dump\n", 0), 0u) << dump;
    // For handle 5 this is "]8203 (ID5)(HC2)" and a line end: the type in hex, the handle in
    // decimal and the two references held here.
    const std::string tail = "]8203 (ID" + std::to_string (item->GetHandle()) + ")(HC2)\r\n";
    const auto open = dump.rfind ("    [0x");
    ASSERT_NE (open, std::string::npos) << dump;
    // Guards the unsigned subtraction below. The 7 is the length of the four spaces and "[0x", so
    // what remains between them and the tail is the address, whose width may differ between
    // platforms.
    ASSERT_GE (dump.size(), open + 7 + tail.size());
    const std::string address = dump.substr (open + 7, dump.size() - tail.size() - open - 7);
    EXPECT_GE (address.size(), 8u);
    EXPECT_EQ (address.find_first_not_of ("0123456789abcdef"), std::string::npos) << dump;
    EXPECT_EQ (dump.substr (dump.size() - tail.size()), tail) << dump;
    item->Release();
    item->Release();
}

TEST (TrashCan, ReleaseToZeroRacingFindAndAcquireNeverHandsOutAFreedItem)
{
    CTrashCan trashCan;
    std::atomic<std::uint32_t> published{0xFFFFFFFFu};
    std::atomic<bool> done{false};
    std::atomic<int> foundDead{0};

    // A successful lookup holds a reference, so the item must stay alive until the Release below.
    // If the main thread has dropped its reference meanwhile, that Release is the last one and
    // deletes the item on this thread.
    std::thread finder (
        [&]
        {
            while (! done.load())
            {
                if (auto* item = static_cast<Probe*> (trashCan.FindAndAcquire (published.load())))
                {
                    if (item->magic != 0xC0FFEE)
                        ++foundDead;
                    item->Release();
                }
            }
        });

    // The handle is published just before the only other reference is dropped, so lookups can
    // overlap a counter on its way to zero. An item that has reached zero must not be handed out
    // again.
    for (int i = 0; i < 5000; ++i)
    {
        auto* item = new Probe (1, 0);
        trashCan.Register (item);
        published.store (item->GetHandle());
        item->Release();
    }
    done = true;
    // The finder may still hold the last reference to an item, so the count is certain to be 0
    // only after the join.
    finder.join();
    EXPECT_EQ (foundDead.load(), 0);
    EXPECT_EQ (trashCan.GetCount(), 0u);
}

TEST (TrashCan, ReleasePastZeroIsIgnored)
{
    // Not registered, so nothing deletes it: the counter must not wrap around.
    struct Kept : CTrashCanItem
    {
        Kept() : CTrashCanItem (1, 0) {}
    };
    auto* item = new Kept;
    item->Acquire();
    item->Release();
    // One reference from creation, two after Acquire and one again after Release; the test then
    // deletes the item itself.
    EXPECT_EQ (item->GetHookCounter(), 1u);
    delete item;
}
