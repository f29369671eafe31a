/*
 * Exercises one output against a simulated peer: connecting and probing destinations, sending
 * values and bulk messages, holding back under flow control, and dropping or reconnecting
 * destinations. Requests go in through the output or as containers from the peer; results are read
 * from return codes, from notifications, and from the containers that the manager and peer
 * recorded. Network effects arrive later than the call that caused them, so tests poll or
 * synchronise before checking. Where the order of notices matters, probe answers are switched off
 * and endpoints are marked reachable by hand.
 */
#include "FailingAllocations.h"
#include "OutputTestSupport.h"

#include "chordplex/core/AppMIDISysex.h"

#include "chordplex/runtime/CPMessage_HM_Warning.h"

#include <gtest/gtest.h>

using namespace CHAITest;
using namespace OutputTest;

namespace
{
using Output = OutputOnTestManager;

// A bulk message: an output waits for its acknowledgement before the next.
CPCHAI::CAppMIDISysex* ShortSysex (CPCHAI::CCHAICore* chai)
{
    // The caller owns the returned reference and has to release it. The tests create and send it
    // while holding the CHAI lock.
    auto* sysex = CPCHAI::CAppMIDISysex::Create (chai);
    // The smallest useful block: the MIDI start byte F0, one data byte and the end byte F7, so the
    // size passed on is 3.
    const std::uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
    sysex->SetBlock (1, sizeof bytes, bytes);
    return sysex;
}

// Adding a destination sets off two things, a probe and a connect addressed to it. The probe's
// answer makes it reachable, while the connect reply is sent by the test itself.
TEST_F (Output, NewDestinationIsConnectedAndProbedThenReachableAndItsConnectReplyTold)
{
    ASSERT_EQ (output->AddDestination (kPeerInput), 0u);
    ASSERT_TRUE (peer.WaitForProbes (1));
    ASSERT_TRUE (peer.WaitForAppMessages (1));
    const auto connect = peer.GetAppMessages()[0];
    EXPECT_EQ (connect.headerWord, CPCHAI::CFlowControl::kReportContainerHeader);
    ASSERT_EQ (connect.destinations.size(), 1u);
    EXPECT_EQ (connect.destinations[0], kPeerInput);
    EXPECT_EQ (connect.source, output->GetEndpoint());

    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    // The whole list is compared, so order and number count too. Even the first time a destination
    // becomes reachable it is told as kReachableAgain.
    EXPECT_EQ (told.Operations(), (std::vector<std::uint32_t>{Change::kAdded, Change::kReachableAgain}));

    FromPeer (CAppInternalControlMessage::CreateConnectReply (chai, CPCHAI::CDestinationItem::kFlowCapability));
    EXPECT_TRUE (told.Has (Change::kConnectReply));
    // With a single destination, the flow capability in its reply is enough to change the output's
    // mode.
    EXPECT_EQ (output->GetDestinationMode(), COutput::kModeOneFlowCapable);
}

TEST_F (Output, ValueGoesToAWaitingDestinationWith13ThenToTheReachableOneInItsOwnContainer)
{
    // Without probe answers the destination stays waiting, so the first value meets that state for
    // certain.
    peer.SetAnswersProbes (false);
    output->AddDestination (kPeerInput);
    EXPECT_EQ (SendValue (0x1234), COutput::kWaitingOnly);
    peer.SetAnswersProbes (true);
    chai->CHAILock();
    // Makes the endpoint reachable directly instead of waiting for a probe, so the next send sees
    // the new state without polling.
    device->MarkEndpointReachable (kPeerInput, false, false);
    chai->CHAIUnlock();
    EXPECT_EQ (SendValue (0x4321), 0u);

    ASSERT_TRUE (peer.WaitForAppMessages (3)); // connect, then two values
    const auto messages = peer.GetAppMessages();
    for (std::size_t i = 1; i < 3; ++i)
    {
        // The mask clears bit 0x20, which is set when a container carries a time stamp: both
        // 0x3784 and 0x37A4 become 0x3784.
        EXPECT_EQ (messages[i].headerWord & 0xFFDF, 0x3784);
        ASSERT_EQ (messages[i].destinations.size(), 1u);
        EXPECT_EQ (messages[i].destinations[0], kPeerInput);
        EXPECT_EQ (messages[i].kindByte & 0x3F, CPCHAI::CAppModifierMessage::kKind);
    }
}

// A report with capacity 20 makes the output run out of room. It then refuses values until the
// stall is old enough to be reset.
TEST_F (Output, FlowReportsGive129Then30AndTheStallResetsAfter500Ms)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    ASSERT_EQ (SendValue (1), 0u); // the peer's flow entry exists now
    // The report comes from module 1 of the peer, yet the entry is found below under module 0: the
    // modules of a device share one flow entry.
    FromPeer (CAppInternalControlMessage::CreateFlowControlReport (chai, 0, 20), kPeerModule);

    chai->CHAILock();
    const auto* entry = chai->GetFlowControl().FindOutgoing (kPeer);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->capacity, 20u);
    chai->CHAIUnlock();

    std::uint32_t result = 0;
    int sent = 0;
    // Sends until the first refusal and counts the accepted values. The limit of 10 ends the loop
    // if flow never closes, and the kNotNow check then fails.
    while ((result = SendValue (2)) == 0 && sent < 10)
        ++sent;
    EXPECT_GE (sent, 1);
    EXPECT_EQ (result, COutput::kNotNow);
    EXPECT_FALSE (output->IsFlowFree());

    // At 200 ms the stall still holds; the further 400 make 600, past the 500 ms limit, so the
    // next value is accepted although no new report came.
    Step (*chai, clock, 200);
    EXPECT_EQ (SendValue (3), COutput::kNotNow);
    Step (*chai, clock, 400);
    EXPECT_EQ (SendValue (4), 0u);
}

TEST_F (Output, TransportBlockGives30AndUnblockSendsAgain)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    ASSERT_TRUE (script.SendTransportFlowControl (1));
    // The block is handled asynchronously, so its state is polled, under the lock, before anything
    // is sent.
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->CHAILock();
            const bool blocked = chai->GetFlowControl().IsTransportBlocked();
            chai->CHAIUnlock();
            return blocked;
        }));
    // Drops the connect from the record, so that the count at the end is about values only.
    peer.Clear();
    EXPECT_EQ (SendValue (1), COutput::kNotNow); // refused before it reaches the container
    EXPECT_EQ (output->Flush(), 0u);
    ASSERT_TRUE (script.SendTransportFlowControl (0));
    // Each poll is a real send, but one that is refused leaves nothing behind: the single message
    // counted below is the first accepted value, and the one refused during the block does not
    // turn up later.
    ASSERT_TRUE (WaitUntil ([&] { return SendValue (2) == 0; }));
    ASSERT_TRUE (peer.WaitForAppMessages (1));
    EXPECT_EQ (peer.GetAppMessageCount(), 1u);
}

TEST_F (Output, SilentDestinationExpiresAfterAMinuteWithAWarning)
{
    peer.SetAnswersProbes (false);
    output->AddDestination (kPeerInput);
    // One device tick a step: a device's work every 5 ticks, 4 second-phase
    // runs in every 40; the 60th ages the device out, the next first-phase run
    // removes the destination: 591 to 615 ticks after it was added.
    for (int i = 0; i < 590 && output->GetDestinationNumber() == 1; ++i)
        Step (*chai, clock, 101);
    EXPECT_EQ (output->GetDestinationNumber(), 1);
    for (int i = 0; i < 30 && output->GetDestinationNumber() == 1; ++i)
        Step (*chai, clock, 101);
    EXPECT_EQ (output->GetDestinationNumber(), 0);
    EXPECT_TRUE (told.Has (Change::kExpired));
    // The warning travels to the manager on its own, so it is polled for. It has to carry the
    // output's endpoint as source, not just the right code.
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            bool warned = false;
            ForEachReceivedMessage (manager,
                                    [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                                    {
                                        const auto* warning = dynamic_cast<const CPG::CCPMessage_HM_Warning*> (&m);
                                        warned = warned || (warning != nullptr && warning->GetWarningCode() == 0xF102 &&
                                                            container.GetSource() == output->GetEndpoint());
                                    });
            return warned;
        }));
}

TEST_F (Output, LostDeviceIsToldUnreachableAndItsRedeclarationReconnects)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    // Removes the kReachableAgain of the first connection; otherwise the wait after the
    // redeclaration would succeed at once.
    told.Clear();

    CPG::CCPContainerMessage discarded;
    discarded.AddSM_DeviceDiscarded (kPeer, 1);
    ASSERT_TRUE (script.SendContainer (discarded));
    ASSERT_TRUE (WaitUntil ([&] { return told.Has (Change::kUnreachable); }));
    // The destination is kept in the list and only disabled, which is what lets a redeclaration
    // bring it back without a new AddDestination.
    EXPECT_TRUE (output->GetDestination (0).disabled);

    peer.Clear();
    CPG::CCPContainerMessage declared;
    declared.AddSM_DeviceDeclaration (0xF0, kPeer, {}, {}, "Peer", "Machine");
    ASSERT_TRUE (script.SendContainer (declared));
    ASSERT_TRUE (WaitUntil ([&] { return told.Has (Change::kReachableAgain); }));
    ASSERT_TRUE (peer.WaitForAppMessages (1)); // the connect again
    EXPECT_EQ (peer.GetAppMessages()[0].destinations[0], kPeerInput);
}

// Each refusal has its own result code. The checks start with an empty list, then fill it to the
// limit and try one more.
TEST_F (Output, BadRequestsAreRefusedAndChangeNothing)
{
    EXPECT_EQ (output->AddDestination ({}), COutput::kNullEndpoint);
    EXPECT_EQ (output->RemoveDestination (kPeerInput), COutput::kNotThere);
    // The failed removal still produces a notification, because the output has no destination.
    EXPECT_TRUE (told.Has (Change::kNoDestinationLeft));
    EXPECT_EQ (output->ReplaceDestination (kPeerInput, {}), COutput::kNoDestination);
    EXPECT_EQ (output->SendMessage (nullptr, true), COutput::kNoData);
    EXPECT_EQ (SendValue (1), COutput::kNoDestination);

    // Destinations are told apart by port as well as by device, so one peer is enough to fill the
    // list.
    for (std::uint16_t i = 0; i < COutput::kMaxDestinations; ++i)
        ASSERT_EQ (output->AddDestination ({kPeer, i}), 0u) << i;
    EXPECT_EQ (output->AddDestination ({kPeer, 99}), COutput::kTooMany);
    EXPECT_EQ (output->GetDestinationNumber(), COutput::kMaxDestinations);

    // A flow report from a device this CHAI never sent to makes no entry.
    FromPeer (CAppInternalControlMessage::CreateFlowControlReport (chai, 0, 5), CPNS::DeviceID (0x7777, 1, 1, 0));
    chai->CHAILock();
    // Only sending creates an outgoing entry, so a report from an unknown device finds nothing to
    // update and is dropped.
    EXPECT_EQ (chai->GetFlowControl().FindOutgoing (CPNS::DeviceID (0x7777, 1, 1, 0)), nullptr);
    chai->CHAIUnlock();
}

TEST_F (Output, SingleDestinationOutputDisconnectsTheOldOneFirst)
{
    peer.SetAnswersProbes (false); // the reachability notices would race the ones looked for
    COutput* single = device->CreateOutput ("Single", COutput::kSingleDestination);
    ASSERT_NE (single, nullptr);
    OutputEvents singleTold;
    single->RegisterNotificationHandler (&singleTold);
    const CPNS::Endpoint a (kPeer, 1), b (kPeer, 2);
    single->AddDestination (a);
    single->AddDestination (b);
    // Adding b to an output that already has a gives removal of a and then addition of b, never
    // two destinations at once.
    EXPECT_EQ (singleTold.Operations(), (std::vector<std::uint32_t>{Change::kAdded, Change::kRemoved, Change::kAdded}));
    chai->CHAILock();
    // Done before the clear, so that the notice about b becoming reachable is not counted against
    // the repeated add.
    device->MarkEndpointReachable (b, false, false);
    chai->CHAIUnlock();
    singleTold.Clear();
    single->AddDestination (b); // already destination 0 and reachable: nothing happens
    EXPECT_TRUE (singleTold.Operations().empty());
    EXPECT_EQ (single->GetDestinationNumber(), 1);
    EXPECT_EQ (single->GetDestination (0), b);
    // The handler is a local object and the output outlives it, so it has to be unregistered
    // before the test returns.
    single->UnregisterNotificationHandler (&singleTold);
}

// With false as second argument, SendMessage leaves the value in the open container. Full
// containers go out along the way, and Flush sends the remainder.
TEST_F (Output, UnflushedValuesShareContainersUntilFlushOrFull)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    ASSERT_TRUE (peer.WaitForAppMessages (1)); // the connect
    peer.Clear();

    chai->CHAILock();
    auto* message = CPCHAI::CAppModifierMessage::Create (chai);
    int sent = 0;
    // Enough values to fill more than one container.
    for (; sent < 200; ++sent)
        ASSERT_EQ (output->SendMessage (message, false), 0u);
    EXPECT_EQ (output->Flush(), 0u);
    message->Release();
    chai->CHAIUnlock();

    // Each value counts as one message however many share a container, so this is 200. The connect
    // sent earlier is not part of it.
    EXPECT_EQ (chai->GetCerbere().GetAppMessagesSent(), (std::uint64_t)sent);
    ASSERT_TRUE (peer.WaitForAppMessages ((std::size_t)sent));
    EXPECT_EQ (peer.GetAppMessageCount(), (std::size_t)sent);
    EXPECT_GT (manager.GetGoodFrameCount(), 2u);
    EXPECT_EQ (output->Flush(), 0u); // nothing left
}

// Four values are sent in four states: plain, recording, recording with a stamp set by hand, and
// plain again after the reset.
TEST_F (Output, RecordingStampsNanosecondsUnlessAStampIsSetWhichTheNextContainerCarries)
{
    peer.SetAnswersProbes (false);
    output->AddDestination (kPeerInput);
    chai->CHAILock();
    device->MarkEndpointReachable (kPeerInput, false, false);
    // With the clock standing still, this value can be compared exactly with the stamps of all the
    // later sends.
    const std::uint64_t now = chai->GetClockFilter().GetSynchronizedTime(); // the clock stands still
    chai->CHAIUnlock();
    struct Stamp
    {
        std::uint16_t header;
        std::uint8_t options;
        std::uint64_t systemTime;
        std::uint32_t songPosition;
    };
    const auto stamps = [&]
    {
        std::vector<Stamp> found;
        ForEachReceivedMessage (
            manager,
            [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic&)
            {
                // The header test keeps the connect out, as 0x37C4 stays 0x37C4 under the mask.
                // Each SendValue fills a container of its own, so there is one entry per value.
                if (c.GetSource() == output->GetEndpoint() && (c.GetHeaderWord() & 0xFFDF) == 0x3784)
                    found.push_back ({c.GetHeaderWord(), c.GetTimeOptions(), c.GetSystemTime(), c.GetSongPosition()});
            });
        return found;
    };

    EXPECT_EQ (SendValue (1), 0u);
    output->SetRecording (true);
    EXPECT_EQ (SendValue (2), 0u);
    output->SetTimeStampNow();
    output->SetTimeStampSongPosition (480);
    EXPECT_EQ (SendValue (3), 0u);
    output->ResetTimeStamp();
    output->SetRecording (false);
    EXPECT_EQ (SendValue (4), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return stamps().size() == 4; }));

    const std::vector<Stamp> found = stamps();
    constexpr std::uint8_t kSystemTime = 0x02, kSongPosition = 0x01;
    EXPECT_EQ (found[0].header, 0x3784);
    // Recording adds the stamp bit: 0x3784 + 0x20 = 0x37A4.
    EXPECT_EQ (found[1].header, 0x37A4);
    EXPECT_EQ (found[1].options, kSystemTime);
    // The automatic stamp is the synchronized time times 1000, while one set by SetTimeStampNow is
    // stored as it is: a clock at 5 gives 5000 here and 5 in the third container.
    EXPECT_EQ (found[1].systemTime, now * 1000);
    EXPECT_EQ (found[2].header, 0x37A4);
    // Both stamps were set, so the options are 0x02 | 0x01 = 0x03.
    EXPECT_EQ (found[2].options, kSystemTime | kSongPosition);
    EXPECT_EQ (found[2].systemTime, now);
    EXPECT_EQ (found[2].songPosition, 480u);
    EXPECT_EQ (found[3].header, 0x3784);
}

// A sent bulk message starts a wait that ends either by running out or by the peer's
// acknowledgement; both ways are tried. Until then a second one is refused with kNotNow.
TEST_F (Output, BulkMessagesWaitForTheirAcknowledgementAndGoToOneDestinationOnly)
{
    peer.SetAnswersProbes (false);
    output->AddDestination (kPeerInput);
    chai->CHAILock();
    device->MarkEndpointReachable (kPeerInput, false, false);
    auto* sysex = ShortSysex (chai);
    EXPECT_EQ (output->Send (sysex), 0u);
    EXPECT_EQ (output->GetBulkWait(), COutput::kBulkWaitSeconds);
    EXPECT_EQ (output->Send (sysex), COutput::kNotNow);
    chai->CHAIUnlock();
    // Unacknowledged, the wait ends after two of the device's once-a-second ticks.
    const std::uint64_t spent = StepUntil (*chai, clock, 5000,
                                           [&]
                                           {
                                               chai->CHAILock();
                                               const bool over = output->GetBulkWait() == 0;
                                               chai->CHAIUnlock();
                                               return over;
                                           });
    // The first tick may fall right after the send, but the second comes a full second later, so
    // the wait lasts at least 1000 ms and not necessarily 2000.
    EXPECT_GE (spent, 1000u);
    chai->CHAILock();
    EXPECT_EQ (output->Send (sysex), 0u);
    EXPECT_EQ (output->Send (sysex), COutput::kNotNow);
    chai->CHAIUnlock();

    // The acknowledgement ends the second wait at once, with no step of the clock.
    FromPeer (CAppInternalControlMessage::CreateDataConsumed (chai));
    chai->CHAILock();
    EXPECT_EQ (output->GetBulkWait(), 0);
    EXPECT_EQ (output->Send (sysex), 0u);
    output->AddDestination (CPNS::Endpoint (kPeer, 4));
    device->MarkEndpointReachable (kPeerInput, false, false);
    // A different refusal from kNotNow: waiting would not help, since the output now has two
    // destinations.
    EXPECT_EQ (output->Send (sysex), COutput::kBulkToSeveral);
    sysex->Release();
    chai->CHAIUnlock();
    // The limit to one destination applies to bulk messages; an ordinary value is still accepted.
    EXPECT_EQ (SendValue (5), 0u);
}

// A bulk message refused during the wait leaves a prepared, empty container
// behind; a destination or recording change must not let the next value go
// to the list that container was built for.
TEST_F (Output, ValuesAfterARefusedBulkMessageFollowTheChangedDestinations)
{
    peer.SetAnswersProbes (false);
    const CPNS::Endpoint a = kPeerInput, b (kPeer, 4), recorder (kPeer, 7);
    output->AddDestination (a);
    chai->CHAILock();
    device->MarkEndpointReachable (a, false, false);
    auto* sysex = ShortSysex (chai);
    ASSERT_EQ (output->Send (sysex), 0u);
    // This refusal leaves a container prepared for a, which the next lines make out of date.
    ASSERT_EQ (output->Send (sysex), COutput::kNotNow);
    chai->CHAIUnlock();

    ASSERT_EQ (output->RemoveDestination (a), 0u);
    ASSERT_EQ (output->AddDestination (b), 0u);
    // b never answered a probe, hence kWaitingOnly. The value is sent all the same, and must be
    // addressed to b.
    EXPECT_EQ (SendValue (1), COutput::kWaitingOnly);

    chai->CHAILock();
    // Refused once more, so that a container prepared for b, without a recording destination,
    // exists when recording is switched on.
    ASSERT_EQ (output->Send (sysex), COutput::kNotNow); // the wait still runs
    sysex->Release();
    chai->CHAIUnlock();
    ASSERT_EQ (output->AddRecordingDestination (recorder), 0u);
    output->SetRecording (true);
    EXPECT_EQ (SendValue (2), COutput::kWaitingOnly);

    struct Addressed
    {
        std::vector<CPNS::Endpoint> destinations, recording;
    };
    const auto sent = [&]
    {
        std::vector<Addressed> found;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic&)
                                {
                                    // Connects share this source but have another header, so they
                                    // are skipped. The sysex and the values both pass.
                                    if (c.GetSource() != output->GetEndpoint() ||
                                        (c.GetHeaderWord() & 0xFFDF) != 0x3784)
                                        return;
                                    Addressed to;
                                    for (std::uint16_t i = 0; i < c.GetDestinations().GetCount(); ++i)
                                        to.destinations.push_back (c.GetDestinations()[i]);
                                    for (std::uint16_t i = 0; i < c.GetRecordingDestinations().GetCount(); ++i)
                                        to.recording.push_back (c.GetRecordingDestinations()[i]);
                                    found.push_back (to);
                                });
        return found;
    };
    ASSERT_TRUE (WaitUntil ([&] { return sent().size() == 3; })); // the sysex, then the two values
    const std::vector<Addressed> found = sent();
    EXPECT_EQ (found[0].destinations, std::vector<CPNS::Endpoint>{a});
    // Reusing the container left by the refusal would have put a here.
    EXPECT_EQ (found[1].destinations, std::vector<CPNS::Endpoint>{b});
    EXPECT_TRUE (found[1].recording.empty());
    EXPECT_EQ (found[2].destinations, std::vector<CPNS::Endpoint>{b});
    // The same check for recording: a container prepared before the recorder was added would carry
    // an empty list.
    EXPECT_EQ (found[2].recording, std::vector<CPNS::Endpoint>{recorder});
}

TEST_F (Output, AContainerThatCouldNotBeAddressedIsPreparedAgainForTheNextValue)
{
    output->AddDestination (kPeerInput);
    ASSERT_TRUE (WaitUntil ([&] { return Reachable(); }));
    chai->CHAILock();
    auto* message = CPCHAI::CAppModifierMessage::Create (chai);
    // Set only around the one Send, because the flag makes other nothrow allocations fail as well.
    failNothrowAllocations = true; // the destination list cannot be reserved
    const std::uint32_t refused = output->Send (message);
    failNothrowAllocations = false;
    // A list that cannot be reserved gives the same code as a list that is full.
    EXPECT_EQ (refused, COutput::kTooMany);
    // The failed container must not be taken as ready: this send has to build the destination list
    // again.
    EXPECT_EQ (output->Send (message), 0u);
    message->Release();
    chai->CHAIUnlock();

    // The port drops an addressed container with no destination, so a value sent in it would be lost while reporting 0.
    ASSERT_TRUE (peer.WaitForAppMessages (2)); // the connect, then the value
    const auto value = peer.GetAppMessages()[1];
    EXPECT_EQ (value.headerWord & 0xFFDF, 0x3784);
    EXPECT_EQ (value.destinations, std::vector<CPNS::Endpoint>{kPeerInput});
}

} // namespace
