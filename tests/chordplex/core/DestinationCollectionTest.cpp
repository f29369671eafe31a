/*
 * Exercises the destination lists of two outputs that share one device table, and a source list
 * over a reference table of its own. Adding an endpoint takes a reference on its device's table
 * entry, and a device new to the table is probed. Marks made on the table then decide which items
 * are usable in both outputs. The tests read both sides after a step: items through the
 * collection, reference counts and states through the table.
 */
#include "chordplex/core/DestinationCollection.h"
#include "chordplex/core/FlowControl.h"
#include "chordplex/core/SourceCollection.h"
#include "chordplex/runtime/CPContainerMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using CPCHAI::CDestinationCollection;
using CPCHAI::CDestinationDeviceEntry;
using CPCHAI::CDestinationDeviceTable;

const CPNS::DeviceID kPeer (0x10, 0x20, 7, 0);
const CPNS::DeviceID kPeerModule (0x10, 0x20, 7, 3);
const CPNS::DeviceID kOther (0x11, 0x21, 1, 0);

struct DestinationLists : ::testing::Test
{
    DestinationLists()
    {
        // Recording the IDs lets a test count the probes as well as see their targets. The
        // callback captures this, so it is valid only as long as the fixture.
        table.SetProbe ([this] (const CPNS::DeviceID& id) { probes.push_back (id); });
    }

    bool Add (CDestinationCollection& c, const CPNS::Endpoint& e)
    {
        std::uint32_t result = 0;
        return c.Add (e, result);
    }

    // Declared before the collections built on it, so it is destroyed after them.
    CDestinationDeviceTable table;
    std::vector<CPNS::DeviceID> probes;
    CDestinationCollection outputA{table, nullptr, 32};
    CDestinationCollection outputB{table, nullptr, 32};
};

TEST_F (DestinationLists, NewDestinationDeviceIsWaitingAndProbedOnce)
{
    ASSERT_TRUE (Add (outputA, {kPeer, 1}));
    ASSERT_TRUE (Add (outputB, {kPeer, 2}));
    // Both outputs name kPeer, with endpoint numbers 1 and 2, so one entry with two references
    // serves them and one probe is enough.
    ASSERT_EQ (probes.size(), 1u);
    EXPECT_EQ (probes[0], kPeer);
    EXPECT_TRUE (outputA.Get (0).disabled);
    EXPECT_EQ (table.GetEntry (0)->references, 2);

    // The mark carries endpoint number 0, yet the items numbered 1 and 2 both become usable:
    // reachability belongs to the device, not to the endpoint.
    table.MarkReachable ({kPeer, 0});
    EXPECT_FALSE (outputA.Get (0).disabled);
    EXPECT_FALSE (outputB.Get (0).disabled);

    // Removing one output's destination keeps the shared entry and its state.
    EXPECT_TRUE (outputA.Remove ({kPeer, 1}));
    EXPECT_EQ (table.GetEntry (0)->references, 1);
    EXPECT_EQ (table.GetState (0), CDestinationDeviceEntry::kReachable);
}

TEST_F (DestinationLists, SameEndpointTwiceKeepsOneItemWhenReachableTwoWhenWaiting)
{
    ASSERT_TRUE (Add (outputA, {kPeer, 1}));
    ASSERT_TRUE (Add (outputA, {kPeer, 1})); // still waiting: a second item
    EXPECT_EQ (outputA.GetCount(), 2);
    EXPECT_EQ (table.GetEntry (0)->references, 2);

    // An empty endpoint marks the waiting entry without naming its device. From then on a repeated
    // endpoint is refused, but the two items already there are not merged.
    table.MarkReachable ({});
    EXPECT_FALSE (Add (outputA, {kPeer, 1}));
    EXPECT_EQ (outputA.GetCount(), 2);
}

TEST_F (DestinationLists, ContainerListsAnEndpointOnceAndRemoveLeavesNoSecondItem)
{
    Add (outputA, {kPeer, 1});
    Add (outputA, {kPeer, 1});
    Add (outputA, {kOther, 4});
    table.MarkReachable ({});

    CPG::CCPContainerMessage container;
    ASSERT_EQ (outputA.FillContainer (container, 0x3700, {kOther, 9}, 5, false), 0u);
    const CPG::CDestinationList& list = container.GetDestinations();
    ASSERT_EQ (list.GetCount(), 2);
    EXPECT_EQ (list[0], CPNS::Endpoint (kPeer, 1));
    EXPECT_EQ (list[1], CPNS::Endpoint (kOther, 4));
    EXPECT_EQ (container.GetHeaderWord() & 0x84, 0x84);
    EXPECT_EQ (container.GetCHAIGroups(), 5u);

    // One Remove takes out both items of the endpoint, 3 down to 1. Both references go with them,
    // so entry 0 is freed while kOther's item stays.
    EXPECT_TRUE (outputA.Remove ({kPeer, 1}));
    EXPECT_EQ (outputA.GetCount(), 1);
    EXPECT_FALSE (outputA.ContainsReachable ({kPeer, 1}));
    EXPECT_EQ (table.GetEntry (0), nullptr);
}

TEST_F (DestinationLists, FillContainerWithoutActiveItemsGivesNoDestination)
{
    CPG::CCPContainerMessage container;
    // 21 means no destination was found. An empty list gives it even with true as the last
    // argument; a waiting item gives 21 with false and 0 with true.
    EXPECT_EQ (outputA.FillContainer (container, 0x3700, {}, 0, true), 21u);
    Add (outputA, {kPeer, 1});
    EXPECT_EQ (outputA.FillContainer (container, 0x3700, {}, 0, false), 21u); // waiting only
    EXPECT_EQ (outputA.FillContainer (container, 0x3700, {}, 0, true), 0u);
}

TEST_F (DestinationLists, FullCollectionRefusesWith23AndChangesNothing)
{
    // The limit is 4 items, so the fifth Add fails. The reference count must still be 4
    // afterwards, or the entry would outlive its items.
    CDestinationCollection recording (table, nullptr, 4);
    for (std::uint16_t i = 0; i < 4; ++i)
        ASSERT_TRUE (Add (recording, {kPeer, i}));
    std::uint32_t result = 0;
    EXPECT_FALSE (recording.Add ({kPeer, 4}, result));
    EXPECT_EQ (result, 23u);
    EXPECT_EQ (recording.GetCount(), 4);
    EXPECT_EQ (table.GetEntry (0)->references, 4);
}

TEST_F (DestinationLists, WaitingEntryExpiresOnTheSixtiethStep)
{
    Add (outputA, {kPeer, 1});
    // AgeWaiting returns how many entries still wait: 1 for steps 1 to 59, then 0 on step 60, when
    // the entry expires.
    for (int step = 1; step < 60; ++step)
        ASSERT_EQ (table.AgeWaiting(), 1) << step;
    EXPECT_FALSE (outputA.IsExpired (0));
    EXPECT_EQ (table.AgeWaiting(), 0);
    EXPECT_TRUE (outputA.IsExpired (0));
    EXPECT_FALSE (outputA.HasActive (true));
}

TEST_F (DestinationLists, RootMarkAppliesToSubDevicesAndReportsLastMatch)
{
    Add (outputA, {kPeerModule, 1});
    Add (outputA, {kOther, 1});
    EXPECT_TRUE (table.MarkReachable ({}));
    EXPECT_EQ (table.CountReachable(), 2);
    // kPeer ends in 0, so the mark also hits the entry of kPeerModule. Marking that module by its
    // own ID afterwards gives false; the entry is already unreachable by then.
    EXPECT_TRUE (table.MarkUnreachable ({kPeer, 0}));
    EXPECT_TRUE (outputA.Get (0).disabled);
    EXPECT_FALSE (outputA.Get (1).disabled);
    EXPECT_FALSE (table.MarkUnreachable ({kPeerModule, 0}));
}

TEST_F (DestinationLists, TableShrinksBackWhenLastEntryIsReleased)
{
    for (std::uint16_t i = 0; i < 5; ++i)
        Add (outputA, {CPNS::DeviceID (1, 1, i + 1u, 0), 0});
    // The count is the table's size with its free entries: 6 for five devices, and 2 once none is
    // in use.
    EXPECT_EQ (table.GetCount(), 6);
    outputA.Clear();
    EXPECT_EQ (table.GetCount(), 2);
}

TEST_F (DestinationLists, ReplaceMovesTheItemToTheNewDevice)
{
    Add (outputA, {kPeer, 1});
    EXPECT_FALSE (outputA.Replace ({kPeer, 2}, {kOther, 3}));
    EXPECT_TRUE (outputA.Replace ({kPeer, 1}, {kOther, 3}));
    EXPECT_EQ (outputA.Get (0), CPNS::Endpoint (kOther, 3));
    EXPECT_EQ (probes.size(), 2u);
    EXPECT_EQ (table.CountReachable(), 0);
    EXPECT_EQ (table.GetEntry (0), nullptr); // the old device's entry was freed
}

TEST_F (DestinationLists, ReplaceLeavesNoSecondItemSendingToTheOldEndpoint)
{
    Add (outputA, {kPeer, 1});
    Add (outputA, {kOther, 4});
    Add (outputA, {kPeer, 1}); // still waiting: a second item
    // The first match is rewritten in place and the later duplicate is removed, so three items
    // become two in their old order and kPeer's entry keeps one reference.
    ASSERT_TRUE (outputA.Replace ({kPeer, 1}, {kPeer, 2}));
    EXPECT_EQ (outputA.GetCount(), 2);
    EXPECT_FALSE (outputA.Contains ({kPeer, 1}));
    EXPECT_EQ (outputA.Get (0), CPNS::Endpoint (kPeer, 2));
    EXPECT_EQ (outputA.Get (1), CPNS::Endpoint (kOther, 4));
    EXPECT_EQ (table.GetEntry (0)->references, 1);
}

TEST_F (DestinationLists, FlowBlockedDestinationIsNotFlowFree)
{
    CPCHAI::CFlowControl flow;
    CDestinationCollection output (table, &flow, 32);
    Add (output, {kPeer, 1});
    table.MarkReachable ({});
    EXPECT_TRUE (output.IsFlowFree (false));
    flow.SetTransportBlocked (true);
    EXPECT_FALSE (output.IsFlowFree (false));
}

TEST (SourceCollection, ItemsLiveWhileRefreshedAndShareTheirTable)
{
    CPCHAI::CEndpointRefArray table;
    CPCHAI::CSourceCollection sources (table);
    EXPECT_TRUE (sources.AddOrRefresh ({kPeer, 1}));
    EXPECT_FALSE (sources.AddOrRefresh ({kPeer, 1}));
    EXPECT_TRUE (sources.AddOrRefreshWithValue ({kPeer, 2}, 0x4));
    EXPECT_TRUE (sources.AddOrRefresh ({kOther, 1}));
    EXPECT_EQ (table.GetEntry (0)->references, 2);

    CPG::CCPContainerMessage container;
    ASSERT_EQ (sources.FillContainer (container, 0x3700, {}, 0, true, false), 0u);
    EXPECT_EQ (container.GetDestinations().GetCount(), 2); // one per device
    CPG::CCPContainerMessage watchers;
    // Asking with 0x4 selects the item stored with 0x4 and leaves out the two added without a
    // value.
    ASSERT_EQ (sources.FillWatchTargets (0x4, watchers, 0x3700, {}, 0), 0u);
    ASSERT_EQ (watchers.GetDestinations().GetCount(), 1);
    EXPECT_EQ (watchers.GetDestinations()[0], CPNS::Endpoint (kPeer, 2));

    // Three rounds age all the items, the refresh then renews kOther, and the fourth round expires
    // only the two kPeer items.
    for (int i = 0; i < 3; ++i)
        sources.AgeAll();
    EXPECT_TRUE (sources.RefreshDevice (kOther));
    sources.AgeAll();
    EXPECT_EQ (sources.RemoveFirstExpired(), CPNS::Endpoint (kPeer, 1));
    EXPECT_EQ (sources.RemoveFirstExpired(), CPNS::Endpoint (kPeer, 2));
    EXPECT_TRUE (sources.RemoveFirstExpired().IsNull());
    EXPECT_EQ (table.GetEntry (0), nullptr);

    // The endpoint number is 0, so (kOther, 1) is matched by its device and can be removed without
    // further ageing.
    EXPECT_TRUE (sources.Expire ({CPNS::DeviceID (0x11, 0x21, 1, 0), 0}));
    EXPECT_EQ (sources.RemoveFirstExpired(), CPNS::Endpoint (kOther, 1));
    EXPECT_EQ (sources.GetCount(), 0);
}

TEST (SourceCollection, MessagesWithoutASourceRefreshOneItemInsteadOfAddingOneEach)
{
    CPCHAI::CEndpointRefArray table;
    CPCHAI::CSourceCollection sources (table);
    // An empty source is a key like any other: the repeats refresh its one item, and a real source
    // gets an item of its own.
    EXPECT_TRUE (sources.AddOrRefresh ({}));
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (sources.AddOrRefresh ({}));
    EXPECT_EQ (sources.GetCount(), 1);
    EXPECT_TRUE (sources.AddOrRefresh ({kPeer, 1}));
    EXPECT_EQ (sources.GetCount(), 2);
}

} // namespace
