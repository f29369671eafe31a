/*
 * Exercises an output through the IOutput interface: result codes, list limits, recording
 * destinations, clock transport messages and the link to a local clock listener. A scripted peer
 * collects what goes over the network, while ClockHeard collects what a listener input is told
 * directly, so the two paths can be checked apart. Clock sends need a clock capability on the
 * output; the fixture's own output has none, so tests create others with Create. The last test
 * uses two CHAIs on one router.
 */
#include "CHAIPairTestSupport.h"
#include "OutputTestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/IInput.h"
#include "chordplex/core/IInput_ClockListenerControlNotificationHandler.h"
#include "chordplex/core/IOutput.h"
#include "chordplex/core/Input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace OutputTest;

namespace
{
constexpr std::uint32_t kClockGenerator = CPCHAI::COutputClock::kClockGenerator;
constexpr std::uint32_t kClockCapable = CPCHAI::COutputClock::kClockCapable;

// What a clock-listening input heard, as short texts.
class ClockHeard : public SeenLog, public CPNS::IInput_ClockListenerControlNotificationHandler
{
public:
    // Definitions leave no trace in the log, so the expected texts hold commands and positions
    // only.
    void OnInput_ClockDefinition (CPNS::IInput*, const CPNS::Endpoint&, std::uint16_t, std::uint8_t) override {}
    void OnInput_ClockCommand (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t command) override
    {
        Add ("command " + std::to_string (command));
    }
    void OnInput_ClockSetPosition (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t position, bool go) override
    {
        Add ("position " + std::to_string (position) + (go ? " go" : " stop"));
    }
};

// Adds what the clock tests need to the common fixture: outputs with chosen capabilities, and a
// listener on a device of its own that can be removed without touching the output's device.
class IOutputOnTestManager : public OutputOnTestManager
{
protected:
    // A fresh output of the bare device, seen as the application sees it.
    CPNS::IOutput* Create (const char* name, std::uint32_t capabilities)
    {
        return device->CreateOutput (name, capabilities);
    }
    // A clock-listening input of a second local device that tells `heard`; null when it cannot be made.
    CPNS::IInput* AddListener (ClockHeard& heard)
    {
        // The cast gives null both for a failed AddLocalDevice and for another device type, and
        // the null then passes through to the caller's ASSERT.
        listenerDevice = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (0x31, 1, 1, 0, 0, "Listener"));
        CPNS::IInput* listener = listenerDevice != nullptr
                                     ? listenerDevice->AddInput ("Sync", CPCHAI::CInput::kClockListenerSet, {})
                                     : nullptr;
        if (listener != nullptr)
            listener->RegisterClockListenerHandler (&heard);
        return listener;
    }

    // Kept so that a test can remove the listener's device while the output lives on.
    CPCHAI::CBaseLocalDevice* listenerDevice = nullptr;
};
} // namespace

TEST_F (IOutputOnTestManager, badArgumentsAndFullListsGiveTheirResultCodesAndChangeNothing)
{
    // Calls go through the interface, as an application makes them; output itself is used for what
    // only COutput offers, such as GetClock.
    CPNS::IOutput* view = output;
    CPNS::IInput* deaf = device->AddInput ("Deaf", 0, {});
    ASSERT_NE (deaf, nullptr);
    // One bad call with the code it must return; what names the row when the check fails.
    struct Row
    {
        const char* what;
        std::function<std::uint32_t()> call;
        std::uint32_t expected;
    };
    // These calls need an output that has no destinations and no clock bits, so they run before
    // the lists are filled below. The value query, for one, gives 21 only because nobody is there
    // to ask.
    const Row rows[] = {
        {"null destination", [&] { return view->AddDestination ({}); }, COutput::kNullEndpoint},
        {"null recording destination", [&] { return view->AddRecordingDestination ({}); }, COutput::kNullEndpoint},
        {"absent destination", [&] { return view->RemoveDestination (kPeerInput); }, COutput::kNotThere},
        {"absent recording destination", [&] { return view->RemoveRecordingDestination (kPeerInput); },
         COutput::kNotThere},
        {"signal without the routing bit", [&] { return view->SendSignal (0x2031, 0, 0, 0, 0, "", {}); }, 20},
        {"clock definition without 0x8000", [&] { return view->SetClockDefinition (1, 4); }, 7},
        {"clock sync without 0x8000", [&] { return view->SendClockSync (0); }, 7},
        {"clock command without the clock bits", [&] { return view->SendClockCommand (2); }, 7},
        {"transport code without the clock bits", [&] { return view->SendClockCode1 (0); }, 7},
        {"position without the clock bits", [&] { return view->SendClockPosition4 (0, 96); }, 7},
        {"listener that is no clock listener", [&] { return view->SetClockListener (deaf); }, 7},
        {"value query without destination", [&] { return view->QueryCurrentParameterValues(); }, 21},
        {"message that is none", [&] { return view->Send (nullptr); }, COutput::kNoData},
    };
    for (const Row& row : rows)
        EXPECT_EQ (row.call(), row.expected) << row.what;
    // The refused deaf input must not have been stored.
    EXPECT_EQ (output->GetClock().GetListener(), nullptr);

    // Indexes with bit 0x8000 are beyond any list.
    EXPECT_TRUE (view->GetDestination (0x8000).IsNull());
    EXPECT_TRUE (view->GetRecordingDestination (0x8000).IsNull());

    // Each endpoint has its own inout ID, so the refusal that follows is due to the length of the
    // list and not to a repeated entry.
    for (std::uint16_t i = 0; i < COutput::kMaxDestinations; ++i)
        ASSERT_EQ (view->AddDestination ({kPeer, i}), 0u) << i;
    EXPECT_EQ (view->AddDestination ({kPeer, 99}), COutput::kTooMany) << "a 33rd destination";
    // The refused endpoint must not have been counted.
    EXPECT_EQ (view->GetDestinationNumber(), COutput::kMaxDestinations);
    // IDs 100 and up keep these apart from the destinations above. The ordinary list is already
    // full here, which shows that the two limits are independent.
    for (std::uint16_t i = 0; i < COutput::kMaxRecordingDestinations; ++i)
        ASSERT_EQ (view->AddRecordingDestination ({kPeer, (std::uint16_t) (100 + i)}), 0u) << i;
    EXPECT_EQ (view->AddRecordingDestination ({kPeer, 99}), COutput::kTooManyRecording)
        << "a 5th recording destination";
    EXPECT_EQ (view->GetRecordingDestinationNumber(), COutput::kMaxRecordingDestinations);
}

TEST_F (IOutputOnTestManager, recordingDestinationsAreToldWithTheRecordingBitAndTheLastOneLeavingSaysSo)
{
    CPNS::IOutput* view = output;
    const CPNS::Endpoint a (kPeer, 1), b (kPeer, 2);
    view->RemoveAllRecordingDestinations(); // none: still told
    ASSERT_EQ (view->AddRecordingDestination (a), 0u);
    ASSERT_EQ (view->AddRecordingDestination (b), 0u);
    // Indexes start at 0, so 1 is the second one added.
    EXPECT_EQ (view->GetRecordingDestination (1), b);
    EXPECT_EQ (view->GetDestinationNumber(), 0) << "the destinations stay apart";
    ASSERT_EQ (view->RemoveRecordingDestination (a), 0u);
    view->RemoveAllRecordingDestinations();
    // The peer's answers to the probes may add reachability notices in between, at their own time.
    std::vector<std::uint32_t> changes;
    for (std::uint32_t op : told.Operations())
    {
        // The recording bit is masked only for this comparison; the unmasked value is stored, so
        // the check below still proves that the bit was set.
        const std::uint32_t what = op & ~(std::uint32_t)CPNS::IOutput_NotificationHandler::kRecording;
        if (what != CPNS::IOutput_NotificationHandler::kReachableAgain &&
            what != CPNS::IOutput_NotificationHandler::kConnectReply)
            changes.push_back (op);
    }
    // In order: 0x1005 for emptying an already empty list, 0x1000 for adding a and for adding b,
    // 0x1001 for removing a, then 0x1001 for b and a closing 0x1005 from the second
    // RemoveAllRecordingDestinations.
    EXPECT_EQ (changes, (std::vector<std::uint32_t>{0x1005, 0x1000, 0x1000, 0x1001, 0x1001, 0x1005}));
    EXPECT_EQ (view->GetRecordingDestinationNumber(), 0);
}

TEST_F (IOutputOnTestManager, eachTransportCodeLeavesWithItsOwnNumberAndARelayOnlyFromAClockCapableOutput)
{
    CPNS::IOutput* capable = Create ("Relay", kClockCapable);
    ASSERT_NE (capable, nullptr);
    EXPECT_EQ (capable->SendClockCode2 (1), 21u) << "no destination yet";
    ASSERT_EQ (capable->AddDestination (kPeerInput), 0u);
    // Probe, connect message and reachability must all be over before Clear. Otherwise the connect
    // could be counted among the nine messages awaited below, or a send could find no reachable
    // destination.
    ASSERT_TRUE (peer.WaitForProbes (1));
    ASSERT_TRUE (peer.WaitForAppMessages (1)); // the connect
    ASSERT_TRUE (WaitUntil ([&] { return capable->HasReachableDestination(); }));
    peer.Clear();

    // The first argument is the relay flag, and both values occur. The last two calls share one
    // method, whose second argument picks code 8 when true and code 9 when false.
    const std::function<std::uint32_t()> sends[] = {
        [&] { return capable->SendClockCode1 (1); },           [&] { return capable->SendClockCode2 (0); },
        [&] { return capable->SendClockCode3 (1); },           [&] { return capable->SendClockPosition4 (0, 96); },
        [&] { return capable->SendClockPosition5 (1, 48); },   [&] { return capable->SendClockCode6 (0); },
        [&] { return capable->SendClockCode7 (1); },           [&] { return capable->SendClockCode8Or9 (0, true); },
        [&] { return capable->SendClockCode8Or9 (1, false); },
    };
    for (const auto& send : sends)
        ASSERT_EQ (send(), 0u);
    // Nine sends, nine messages: no code may be merged with another or dropped.
    ASSERT_TRUE (peer.WaitForAppMessages (9));
    std::vector<std::string> seen;
    for (const auto& m : peer.GetAppMessages())
    {
        CAppInternalControlMessage* control = CAppInternalControlMessage::CreateFromPayload (
            chai, m.payload.data(), m.payload.data() + m.payload.size(), false, false);
        ASSERT_NE (control, nullptr);
        // All nine codes travel in the same control type; only the number inside tells them apart.
        EXPECT_EQ (control->GetControlType(), CAppInternalControlMessage::clockSetPosition);
        // The low byte of word 2 is the code number, a non-zero B4 marks a relay, and D0 is the
        // position. SendClockPosition5 (1, 48) therefore reads "5 relay 48", while codes without a
        // position show 0.
        seen.push_back (std::to_string (control->GetWord (2) & 0xFF) + (control->GetB4() != 0 ? " relay " : " ") +
                        std::to_string (control->GetD0()));
        control->Release();
    }
    EXPECT_EQ (seen, std::vector<std::string> ({"1 relay 0", "2 0", "3 relay 0", "4 96", "5 relay 48", "6 0",
                                                "7 relay 0", "8 0", "9 relay 0"}));
}

TEST_F (IOutputOnTestManager, aClockListenerHearsCodesAtOnceAndIsLetGoWhenItsDeviceIsRemoved)
{
    CPNS::IOutput* clock = Create ("Clock", kClockGenerator);
    ASSERT_NE (clock, nullptr);
    // Declared before the listener is made, because the input is handed its address and goes on
    // telling it.
    ClockHeard heard;
    CPNS::IInput* listener = AddListener (heard);
    ASSERT_NE (listener, nullptr);
    ASSERT_EQ (clock->SetClockListener (listener), 0u);

    // Without destinations the network part fails, the local listener still hears.
    EXPECT_EQ (clock->SendClockCode3 (0), 21u);
    EXPECT_EQ (clock->SendClockPosition5 (0, 12), 21u);
    EXPECT_EQ (clock->SendClockCode8Or9 (0, true), 21u);
    // Code 3 arrives as a command and code 5 as a position, but code 8 is not passed to the
    // listener, so three sends leave two texts.
    EXPECT_EQ (heard.Seen(), std::vector<std::string> ({"command 3", "position 12 stop"}));

    // The input goes away with its device while the output still refers to it. The output must
    // drop that reference, or the next clock send would call into a removed input.
    ASSERT_TRUE (chai->RemoveLocalDevice (listenerDevice));
    auto* own = dynamic_cast<COutput*> (clock);
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->GetClock().GetListener(), nullptr);
    EXPECT_EQ (clock->SendClockCode1 (0), 21u);
    // Still the two texts from before: the send after the removal reached no listener.
    EXPECT_EQ (heard.Seen().size(), 2u);

    // A listener that goes back to none, then to a live one, is followed too.
    CPNS::IInput* local = device->AddInput ("Local", CPCHAI::CInput::kClockListenerSet, {});
    ASSERT_NE (local, nullptr);
    EXPECT_EQ (clock->SetClockListener (local), 0u);
    EXPECT_EQ (clock->SetClockListener (nullptr), 0u);
    EXPECT_EQ (own->GetClock().GetListener(), nullptr);
}

TEST_F (IOutputOnTestManager, aRelayedPositionReachesTheListenerOnceAlsoWhenTheOutputMayNotSendIt)
{
    ClockHeard heard;
    CPNS::IInput* listener = AddListener (heard);
    ASSERT_NE (listener, nullptr);
    constexpr std::uint32_t kPosition = 5;
    // Builds a position message with code 5 and the relay mark and feeds it in as if the peer had
    // sent it.
    const auto relayed = [&] (std::uint32_t position)
    { FromPeer (CAppInternalControlMessage::CreateClockSetPosition (chai, kPosition, 1, position, true)); };

    // The fixture's output has no clock bits: it cannot relay, the listener hears all the same.
    ASSERT_EQ (output->SetClockListener (listener), 0u);
    relayed (12);
    // Replaces the fixture's output for the second half, this time with one that may relay. The
    // first output keeps its listener, yet 24 must be heard only once.
    output = dynamic_cast<COutput*> (Create ("Relay", kClockCapable));
    ASSERT_NE (output, nullptr);
    ASSERT_EQ (output->SetClockListener (listener), 0u);
    relayed (24);
    // One text for each position: being able to relay must neither suppress the local call nor
    // double it.
    EXPECT_EQ (heard.Seen(), std::vector<std::string> ({"position 12 stop", "position 24 stop"}));
}

TEST_F (CHAIPairOnRouter, anotherCHAIsInputIsNoClockListenerForAnOutput)
{
    auto* clockDevice = dynamic_cast<CPCHAI::CBaseLocalDevice*> (first->AddLocalDevice (0x30, 1, 1, 0, 0, "Clock"));
    auto* listenerDevice =
        dynamic_cast<CPCHAI::CBaseLocalDevice*> (second->AddLocalDevice (0x31, 1, 1, 0, 0, "Listener"));
    ASSERT_NE (clockDevice, nullptr);
    ASSERT_NE (listenerDevice, nullptr);
    CPNS::IOutput* clock = clockDevice->CreateOutput ("Clock", kClockGenerator);
    // The input has the clock listener capability and the output is a clock generator, so the
    // refusal below is not the missing-capability case that also gives 7.
    CPNS::IInput* foreign = listenerDevice->AddInput ("Sync", CPCHAI::CInput::kClockListenerSet, {});
    ASSERT_NE (clock, nullptr);
    ASSERT_NE (foreign, nullptr);
    // Its positions would be handed over under the wrong CHAI's lock.
    EXPECT_EQ (clock->SetClockListener (foreign), 7u);
    // The refusal leaves the output with no listener at all.
    EXPECT_EQ (dynamic_cast<COutput*> (clock)->GetClock().GetListener(), nullptr);
}
