/*
 * Runs CFlowControl with no network and no waiting: its three hooks are a report recorder that can
 * refuse, a wake counter and a clock set by hand. Outgoing tests charge bytes through Send, feed
 * capacities with OnCapacityUpdate and then ask whether the destination is blocked. Incoming tests
 * count received bytes and check which reports reach the recorder. Traffic of a module is filed
 * under its root, so charges to kPeerModule are read back through kPeer.
 */
#include "chordplex/core/FlowControl.h"
#include "chordplex/runtime/CPContainerMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using CPCHAI::CFlowControl;

const CPNS::DeviceID kPeer (0x10, 0x20, 7, 0);
const CPNS::DeviceID kPeerModule (0x10, 0x20, 7, 2);
const CPNS::DeviceID kLocal (0x30, 0x40, 1, 0);

struct Report
{
    CPNS::DeviceID source, destination;
    std::uint16_t consumed;
    std::uint32_t capacity;
};

struct FlowControl : ::testing::Test
{
    FlowControl()
    {
        flow.SetHooks (
            [this] (const CPNS::DeviceID& s, const CPNS::DeviceID& d, std::uint16_t consumed, std::uint32_t capacity)
            {
                // A false return means the report was not sent, so the flow control has to keep
                // its count.
                if (refuseReports)
                    return false;
                reports.push_back ({s, d, consumed, capacity});
                return true;
            },
            [this] { ++wakes; }, [this] { return nowMs; });
        container.SetHeaderWord (0x3784);
        container.InitializeDestinations (1);
        container.AddDestination ({kPeerModule, 1});
    }

    std::uint32_t Send (std::uint32_t bytes) { return flow.ChargeDestinations (container, bytes); }
    // Dereferences the lookup unchecked, so a test must have charged the destination first, if
    // only with Send (0).
    const CPCHAI::CFlowControlOutgoingItem& Peer() { return *flow.FindOutgoing (kPeer); }

    CFlowControl flow;
    CPG::CCPContainerMessage container;
    std::vector<Report> reports;
    int wakes = 0;
    std::uint32_t nowMs = 1000;
    bool refuseReports = false;
};

// 2000 sends of 60 bytes make 120000, far beyond 16 bits, yet pending stays 0 while no capacity is
// known.
TEST_F (FlowControl, DestinationWithoutCapacityIsNeverCounted)
{
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (Send (60), CFlowControl::kAccepted);
    EXPECT_EQ (Peer().pending, 0);
    EXPECT_FALSE (flow.IsDestinationBlocked (kPeerModule));
}

TEST_F (FlowControl, OverCapacityGives129ThenBlocksUntilReported)
{
    Send (0);
    flow.OnCapacityUpdate (kPeerModule, 0, 100);
    EXPECT_EQ (Send (60), CFlowControl::kAccepted);
    // 60 + 60 = 120 exceeds 100, but the message that crosses the limit is still accepted; only
    // its result code differs.
    EXPECT_EQ (Send (60), CFlowControl::kAcceptedOverCapacity);
    EXPECT_TRUE (flow.IsDestinationBlocked (kPeer));
    EXPECT_EQ (Peer().stallMs, 1000u);

    const int before = wakes;
    // The reported 20 replaces the pending 120, and 20 is below 100.
    flow.OnCapacityUpdate (kPeer, 20, 100); // blocked, now free: wake at once
    EXPECT_EQ (wakes, before + 1);
    EXPECT_EQ (Peer().stallMs, 0u);
    EXPECT_FALSE (flow.IsDestinationBlocked (kPeer));
}

TEST_F (FlowControl, StallResetsAfterMoreThan500Ms)
{
    Send (0);
    flow.OnCapacityUpdate (kPeer, 0, 100); // a first capacity: free, no stall yet
    Send (200);
    ASSERT_TRUE (flow.IsDestinationBlocked (kPeer)); // asked while blocked: the stall starts at 1000
    // 1500 - 1000 is exactly 500, which is not yet enough; 1501 is the first time that resets.
    flow.ResetStalled (1500);
    EXPECT_TRUE (flow.IsDestinationBlocked (kPeer));
    const int before = wakes;
    flow.ResetStalled (1501);
    EXPECT_EQ (wakes, before + 1);
    // Capacity 0 means unknown again, so the destination goes back to being uncounted and free.
    EXPECT_EQ (Peer().capacity, 0u);
    EXPECT_FALSE (flow.IsDestinationBlocked (kPeer));
}

TEST_F (FlowControl, PendingSaturatesInsteadOfWrapping)
{
    Send (0);
    flow.OnCapacityUpdate (kPeer, 0, 100);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (Send (40000), CFlowControl::kAcceptedOverCapacity);
    // The second send would reach 80000, so pending stops at 65535. A wrapping counter would end
    // at 120000 - 65536 = 54464.
    EXPECT_EQ (Peer().pending, 0xFFFF);
    EXPECT_TRUE (flow.IsDestinationBlocked (kPeer));
}

TEST_F (FlowControl, TransportBlockStopsEveryDestinationUntilReset)
{
    flow.SetTransportBlocked (true);
    EXPECT_EQ (wakes, 1);
    // kLocal was never charged, so only the transport block can hold it back.
    EXPECT_TRUE (flow.IsDestinationBlocked (kLocal));
    EXPECT_EQ (flow.CheckOutgoing (container, nullptr), CFlowControl::kTransportBlocked);
    // Setting the same state again is no change and wakes nobody.
    flow.SetTransportBlocked (true);
    EXPECT_EQ (wakes, 1);
    flow.ResetOutgoing ({});
    EXPECT_FALSE (flow.IsTransportBlocked());
    EXPECT_EQ (flow.CheckOutgoing (container, nullptr), CFlowControl::kAccepted);
}

TEST_F (FlowControl, IncomingCountedOnlyWithCapacityOrHold)
{
    flow.CountIncoming (kPeerModule, kLocal, 50);
    EXPECT_EQ (flow.FindIncoming (kPeer, kLocal), nullptr);

    flow.SetIncomingCapacity (1000);
    flow.CountIncoming (kPeerModule, kLocal, 50);
    // 50 from the module and 70000 from the root share one entry: 70050 is cut to 65535.
    flow.CountIncoming (kPeer, kLocal, 70000);
    EXPECT_EQ (flow.FindIncoming (kPeer, kLocal)->consumed, 0xFFFF); // saturated

    refuseReports = true;
    flow.SendConsumptionReports();
    EXPECT_EQ (flow.FindIncoming (kPeer, kLocal)->consumed, 0xFFFF); // kept for the next pass
    refuseReports = false;
    flow.SendConsumptionReports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].source, kPeer);
    EXPECT_EQ (reports[0].destination, kLocal);
    EXPECT_EQ (reports[0].capacity, 1000u);
    // The accepted report cleared the count, so this pass has nothing to send.
    flow.SendConsumptionReports();
    EXPECT_EQ (reports.size(), 1u);
}

TEST_F (FlowControl, HoldAnnouncesCapacityOneAndReleaseReportsToEverySource)
{
    flow.SetIncomingCapacity (500);
    flow.CountIncoming (kPeer, kLocal, 10);
    // Holds nest, and the result is the number still open. Only the release that reaches 0 reports
    // the real capacity, and it does so without waiting for SendConsumptionReports.
    EXPECT_EQ (flow.HoldConsumption (true), 1u);
    EXPECT_EQ (flow.HoldConsumption (true), 2u);
    flow.SendConsumptionReports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].capacity, 1u);
    EXPECT_EQ (flow.HoldConsumption (false), 1u);
    EXPECT_EQ (reports.size(), 1u);
    EXPECT_EQ (flow.HoldConsumption (false), 0u);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[1].consumed, 0);
    EXPECT_EQ (reports[1].capacity, 500u);

    // With no hold open, a new capacity is announced at once, with 0xFFFF in place of a consumed
    // count.
    flow.SetIncomingCapacity (800);
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_EQ (reports[2].consumed, 0xFFFF);
    EXPECT_EQ (reports[2].capacity, 800u);

    // The argument names the local destination. Module 5 finds the entry of its root kLocal; kPeer
    // is only a source, so asking for it reports nothing.
    flow.RequestConsumptionReport (CPNS::DeviceID (0x30, 0x40, 1, 5));
    EXPECT_EQ (reports.size(), 4u);
    flow.RequestConsumptionReport (kPeer);
    EXPECT_EQ (reports.size(), 4u);
}

TEST_F (FlowControl, DumpListsOutgoingEntries)
{
    Send (0);
    flow.OnCapacityUpdate (kPeer, 12, 300);
    CPNS::UTF8String text;
    flow.Dump (text);
    EXPECT_EQ (std::string (text.GetText()),
               "FCO " + std::string (kPeer.ToText().GetText()) + " Size:12 Capacity:300\n");
}

} // namespace
