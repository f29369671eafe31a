/*
 * Checks what a device's output collection does across all its outputs at once: counting
 * destinations, searching by capability, removing a device's destinations, and passing on
 * unreachable notices. The first four tests share a fixture with a plain, a hidden and an internal
 * output, whose destination counts differ so that a sum shows which outputs went into it. That
 * fixture holds the CHAI lock through the test body. The last test uses the plain fixture, takes
 * the mutex only where it needs it, and follows an assignment change out to a watching peer
 * through the manager's log.
 */
#include "OutputTestSupport.h"

#include "chordplex/core/Controller.h"
#include "chordplex/core/OutputCollection.h"
#include "chordplex/core/WatchList.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace OutputTest;

namespace
{
using OutputCollection = OutputOnTestManager;
using CPCHAI::COutputCollection;

// The fixture's plain output with a controller, a hidden and an internal one,
// each with destinations and recording destinations of its own.
class OutputCollectionWithKinds : public OutputCollection
{
protected:
    void SetUp() override
    {
        OutputCollection::SetUp();
        peer.SetAnswersProbes (false); // counts take any state
        // Hidden and internal outputs both carry capability 0x2 as well, so the searches below can
        // tell being left out for the kind from simply not matching.
        hidden = device->CreateOutput ("Hidden", COutput::kHidden | 0x2);
        internal = device->CreateOutput ("Internal", COutput::kInternal | 0x2);
        ASSERT_NE (hidden, nullptr);
        ASSERT_NE (internal, nullptr);
        ASSERT_NE (output->CreateController ("c", 0x1000, 0x1000, 1, 0), nullptr);
        // Recording destinations start 10 above the plain ones. With the starting numbers 0, 20
        // and 40 no input number is used twice: the internal output, for example, gets 40 to 47
        // and 50 to 52.
        const auto add = [] (COutput* o, int destinations, int recording, std::uint16_t first)
        {
            for (int i = 0; i < destinations; ++i)
                ASSERT_EQ (o->AddDestination ({kPeer, (std::uint16_t) (first + i)}), 0u);
            for (int i = 0; i < recording; ++i)
                ASSERT_EQ (o->AddRecordingDestination ({kPeer, (std::uint16_t) (first + 10 + i)}), 0u);
        };
        add (output, 1, 2, 0);
        add (hidden, 4, 1, 20);
        add (internal, 8, 3, 40);
        // Taken last, once the outputs are filled, and kept until TearDown, so the test bodies
        // call the collection with the lock already held.
        chai->CHAILock();
    }
    void TearDown() override
    {
        chai->CHAIUnlock();
        OutputCollection::TearDown();
    }

    COutputCollection& Outputs() { return device->GetOutputs(); }

    COutput* hidden = nullptr;
    COutput* internal = nullptr;
};

TEST_F (OutputCollectionWithKinds, destinationCountsLeaveOutInternalOutputsWhenAskedAndHiddenOnesInTheShortForm)
{
    struct Case
    {
        std::uint32_t mask;
        bool skipInternal;
        // Expected results of the two forms of the count: the one that also reports controllers,
        // and the short one, which leaves out hidden outputs.
        std::uint16_t all, visible;
    };
    // Mask bit 1 selects plain destinations and bit 2 recording ones. Each sum is written as plain
    // output + hidden + internal: mask 3 gives 3 + 5 + 11 = 19, the short form drops the hidden 5
    // and gives 14, and skipping internal outputs as well leaves 3.
    const Case cases[] = {
        {1, false, 1 + 4 + 8, 1 + 8},
        {2, false, 2 + 1 + 3, 2 + 3},
        {3, false, 3 + 5 + 11, 3 + 11},
        {3, true, 3 + 5, 3},
        {0, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Reset for each row, because the rows without mask bit 1 expect it to stay false although
        // the plain output does have a controller.
        bool hasControllers = false;
        EXPECT_EQ (Outputs().CountAllDestinations (c.mask, c.skipInternal, hasControllers), c.all)
            << c.mask << " " << c.skipInternal;
        EXPECT_EQ (hasControllers, (c.mask & 1) != 0) << c.mask;
        EXPECT_EQ (Outputs().CountAllDestinations (c.mask, c.skipInternal), c.visible)
            << c.mask << " " << c.skipInternal;
    }
    // Without arguments the count is the plain output's 1 + 2, the same as the short form with
    // mask 3 and internal outputs skipped.
    EXPECT_EQ (Outputs().CountDestinations(), 3);
}

TEST_F (OutputCollectionWithKinds, capabilitySearchesWalkInIdOrderAndNeverFindAnInternalOutput)
{
    COutput* second = device->CreateOutput ("Second", 0x2);
    ASSERT_NE (second, nullptr);
    // Three outputs have 0x2, but the internal one is not counted, which leaves the hidden one and
    // the second. With all bits set the fixture's plain output joins them, making three.
    EXPECT_EQ (Outputs().CountMatching (0x2, 0), 2u);
    EXPECT_EQ (Outputs().CountMatching (0xFFFFFFFF, 0), 3u);
    EXPECT_EQ (Outputs().CountMatching (0x2, COutput::kHidden), 1u);
    EXPECT_EQ (Outputs().FindFirstMatching (0x2, 0), hidden);
    EXPECT_EQ (Outputs().FindNextMatching (hidden, 0x2, 0), second) << "past the internal one";
    EXPECT_EQ (Outputs().FindNextMatching (second, 0x2, 0), nullptr);
    // Asking for the internal bit itself finds nothing either.
    EXPECT_EQ (Outputs().FindFirstMatching (COutput::kInternal, 0), nullptr);
}

TEST_F (OutputCollectionWithKinds, aDevicesDestinationsGoQuietlyFromEveryOutputButTheInternalOnes)
{
    told.Clear();
    Outputs().RemoveDestinationsOfDevice (CPNS::Endpoint (kPeer, 0));
    EXPECT_EQ (output->GetDestinationNumber(), 0);
    EXPECT_EQ (hidden->GetDestinationNumber(), 0);
    // The internal output keeps its 8 plain destinations. This number does not include its 3
    // recording ones, or it would be 11.
    EXPECT_EQ (internal->GetDestinationNumber(), 8);
    EXPECT_TRUE (told.Operations().empty());

    // Once the handlers are freed, nothing more is told.
    Outputs().FreeHandlers();
    // The destination is still accepted with result 0; only the telling has stopped.
    EXPECT_EQ (output->AddDestination (kPeerInput), 0u);
    EXPECT_TRUE (told.Operations().empty());
}

TEST_F (OutputCollectionWithKinds, unreachableNoticesReachEveryMatchingDestinationOfEveryOutput)
{
    // Each output gets its own recorder, so a notice can be traced to the output it came from.
    // These are locals, while the outputs belong to the fixture, so they must be unregistered
    // before the test ends.
    OutputEvents toldHidden, toldInternal;
    hidden->RegisterNotificationHandler (&toldHidden);
    internal->RegisterNotificationHandler (&toldInternal);
    // Added after the recording destinations, yet the rows below expect both plain notices before
    // the recording ones: the order is by kind, not by time of adding.
    ASSERT_EQ (output->AddDestination ({kPeerModule, 1}), 0u);
    const std::uint32_t gone = Change::kUnreachable, goneRecording = Change::kRecording | Change::kUnreachable;
    using Ops = std::vector<std::uint32_t>;
    struct Case
    {
        const char* what;
        CPNS::Endpoint e;
        bool any;
        Ops output, hidden, internal;
    };
    // The plain output has one destination at the peer, one at its module and two recording ones.
    // The root therefore matches all four and the module just one. The later rows expect notices
    // for destinations that the first row already covered, so a repeated mark is told again.
    const Case cases[] = {
        {"null: all",
         {},
         true,
         {gone, gone, goneRecording, goneRecording},
         {gone, gone, gone, gone, goneRecording},
         {gone, gone, gone, gone, gone, gone, gone, gone, goneRecording, goneRecording, goneRecording}},
        {"the root: its modules too", CPNS::Endpoint (kPeer, 0), true, {gone, gone, goneRecording, goneRecording}},
        {"a module: only itself", CPNS::Endpoint (kPeerModule, 0), true, {gone}},
        {"another device", CPNS::Endpoint (CPNS::DeviceID (0x2222, 0x11, 5, 0), 0), false, {}},
    };
    for (const Case& c : cases)
    {
        told.Clear();
        toldHidden.Clear();
        toldInternal.Clear();
        EXPECT_EQ (Outputs().MarkEndpointUnreachable (c.e), c.any) << c.what;
        EXPECT_EQ (told.Operations(), c.output) << c.what;
        // The other rows leave the hidden and internal lists unfilled, which means they are not
        // checked there, not that nothing is told.
        if (c.e.IsNull())
        {
            EXPECT_EQ (toldHidden.Operations(), c.hidden) << c.what;
            EXPECT_EQ (toldInternal.Operations(), c.internal) << c.what;
        }
    }
    hidden->UnregisterNotificationHandler (&toldHidden);
    internal->UnregisterNotificationHandler (&toldInternal);
}

TEST_F (OutputCollection, anAssignmentChangeIsToldToTheCHAIsWatchersNotOnlyTheDevicesOwn)
{
    // The peer watches the whole CHAI, for controller assignments only.
    {
        // The braces release the mutex before StepUntil runs, whose condition takes it again on
        // each check.
        CPG::CCPContainerMessage container;
        CPG::CMACMutexLock lock (chai->GetMutex());
        ASSERT_NE (container.AddSM_SignalBroadcast (0, kPeer, 0x2203, 0x04, 0, 0, 0, "", {}), nullptr);
        ASSERT_TRUE (script.SendContainer (container));
    }
    // The watch must have arrived before the assignment changes, or there would be no watcher to
    // tell.
    StepUntil (*chai, clock, 3000,
               [&]
               {
                   CPG::CMACMutexLock lock (chai->GetMutex());
                   return ! chai->GetWatchList().IsEmpty();
               });
    COutput* second = device->CreateOutput ("Second", 0);
    ASSERT_NE (second, nullptr);
    auto* controller = dynamic_cast<CPCHAI::CController*> (second->CreateController ("c", 0x1000, 0x1000, 1, 0));
    ASSERT_NE (controller, nullptr);
    // Drops what the setup put in the log, so the exact count below concerns the assignment alone.
    manager.ClearLog();
    controller->Assign (CPCHAI::CControllerAssignment (1, 7, 0, 0, 0, 0));

    struct Notice
    {
        std::uint16_t kind, outputID;
        std::vector<CPNS::Endpoint> to;
    };
    // Reads the whole log anew on each call and keeps the notice signals, with the kind in
    // argument 1 and the output ID in argument 2. The receivers are taken from the container,
    // since the signal does not hold them.
    const auto notices = [&]
    {
        std::vector<Notice> found;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                    if (s == nullptr || s->GetSignal() != CPCHAI::CWatchList::kNoticeSignal)
                                        return;
                                    Notice n{s->GetArgument (1), s->GetArgument (2), {}};
                                    for (std::uint16_t i = 0; i < container.GetDestinations().GetCount(); ++i)
                                        n.to.push_back (container.GetDestinations()[i]);
                                    found.push_back (n);
                                });
        return found;
    };
    StepUntil (*chai, clock, 3000, [&] { return ! notices().empty(); });
    const std::vector<Notice> found = notices();
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].kind, CPCHAI::CWatchList::kindAssignments);
    EXPECT_EQ (found[0].outputID, second->GetOutputID());
    // The peer is the sole receiver. It watches the CHAI as a whole, and still hears of a change
    // made on one output of one device.
    EXPECT_EQ (found[0].to, std::vector<CPNS::Endpoint> ({CPNS::Endpoint (kPeer, 0)}));
}

} // namespace
