/*
 * Checks how CHandlerCollection orders, reuses and empties its slots, also while a notification is
 * running. Notify makes one ForEach pass and returns the ids in call order, so the expected
 * vectors show the slot order directly. A handler's onCall may change the collection in the middle
 * of that pass.
 */
#include "chordplex/core/HandlerCollection.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
struct Handler
{
    int id;
    std::function<void (Handler&)> onCall;
};

using Collection = CPCHAI::CHandlerCollection<Handler*>;

std::vector<int> Notify (Collection& collection)
{
    std::vector<int> called;
    collection.ForEach (nullptr,
                        [&] (Handler* h)
                        {
                            // Noted before onCall runs, so a handler that unregisters itself still
                            // appears in the result.
                            called.push_back (h->id);
                            if (h->onCall)
                                h->onCall (*h);
                        });
    return called;
}
} // namespace

TEST (HandlerCollection, anUnregisteredSlotIsReusedWithoutGrowing)
{
    Handler h1{1, {}}, h2{2, {}}, h3{3, {}}, h4{4, {}};
    Collection c;
    c.Register (&h1);
    c.Register (&h2);
    c.Register (&h3);
    c.Unregister (&h2);
    EXPECT_EQ (c.GetSlotCount(), 3);
    // Slots count from 0. Removing h2 moves h3 down to slot 1 and leaves the last one, slot 2,
    // free; that is why h4 is later called after h3 and not between h1 and h3.
    EXPECT_EQ (c.GetSlot (2), nullptr);
    c.Register (&h4);
    EXPECT_EQ (c.GetSlotCount(), 3);
    EXPECT_EQ (Notify (c), (std::vector<int>{1, 3, 4}));
}

TEST (HandlerCollection, aHandlerRegisteredTwiceIsCalledTwiceAndLeavesOnceAtATime)
{
    Handler h1{1, {}}, h2{2, {}};
    Collection c;
    c.Register (&h1);
    c.Register (&h2);
    c.Register (&h1);
    EXPECT_EQ (Notify (c), (std::vector<int>{1, 2, 1}));
    c.Unregister (&h1);
    // The earliest of the two entries goes: 1, 2, 1 becomes 2, 1.
    EXPECT_EQ (Notify (c), (std::vector<int>{2, 1}));
    c.Unregister (&h1);
    c.Unregister (&h1); // not there any more: nothing changes
    EXPECT_EQ (Notify (c), (std::vector<int>{2}));
}

TEST (HandlerCollection, nullEmptiesTheCollectionEitherWay)
{
    Handler h1{1, {}};
    for (const bool viaRegister : {true, false})
    {
        Collection c;
        c.Register (&h1);
        c.Register (&h1);
        if (viaRegister)
            c.Register (nullptr);
        else
            c.Unregister (nullptr);
        // Unlike removing a single handler, which keeps its slot for reuse, null drops the slots
        // as well.
        EXPECT_EQ (c.GetSlotCount(), 0);
        EXPECT_TRUE (Notify (c).empty());
    }
}

TEST (HandlerCollection, changesDuringANotificationFollowTheSlots)
{
    Collection c;
    Handler h2{2, {}}, h3{3, {}}, late{9, {}};
    // Leaving during the call moves the next handler into the current slot: it misses this one notification.
    Handler h1{1, [&] (Handler& self) { c.Unregister (&self); }};
    c.Register (&h1);
    c.Register (&h2);
    c.Register (&h3);
    // h1 leaves from slot 0, h2 slides into it, and the pass goes on with slot 1, now h3. The next
    // pass starts at slot 0 again and finds h2.
    EXPECT_EQ (Notify (c), (std::vector<int>{1, 3}));
    EXPECT_EQ (Notify (c), (std::vector<int>{2, 3}));

    // A handler registered during the call into a later free slot is called at once.
    Collection d;
    Handler adder{5, [&] (Handler&) { d.Register (&late); }};
    d.Register (&adder);
    EXPECT_EQ (
        [&]
        {
            std::vector<int> called;
            // The pass must reach a slot that was filled after it began: 5 registers late behind
            // itself, and 9 follows in the same pass.
            d.ForEach (nullptr,
                       [&] (Handler* h)
                       {
                           called.push_back (h->id);
                           if (h->onCall && h->id == 5 && called.size() == 1)
                               h->onCall (*h);
                       });
            return called;
        }(),
        (std::vector<int>{5, 9}));
}
