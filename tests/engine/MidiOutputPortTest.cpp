/*
 * Feeds gesture values into a MidiOutputPort and compares the exact bytes it sends, and what its
 * listeners hear, with the expected ones. The fixture wires the port to a document, a gesture
 * queue, a scripted MIDI system and a clock that tests advance by hand. A test stores
 * configurations through activate, calls processGesture or tick, then reads sent() and
 * listener.take(), which empty what they return. The port remembers last values and send times, so
 * the order of calls matters: a gesture's first value starts an attack that clears that memory for
 * all outputs.
 */
#include "engine/MidiOutputPort.h"
#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"

#include "MidiTestDevices.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <tuple>

namespace
{
using namespace vimo;
using Log = std::vector<std::string>;
using Heard = std::vector<std::tuple<GestureId, int, int>>;

// An id is the bitwise or of a hand, a pose and a gesture type, so the open and closed ids for one
// axis are twins that differ in the pose bits alone.
constexpr GestureId leftOpenX = handLeft | opennessOpen | gesturePositionX;
constexpr GestureId leftClosedX = handLeft | opennessClosed | gesturePositionX;
constexpr GestureId leftOpenY = handLeft | opennessOpen | gesturePositionY;
constexpr GestureId leftOpenZ = handLeft | opennessOpen | gesturePositionZ;
// A value of 0.0 on this id tells the port that the hand is lost, which starts the decay to rest.
constexpr GestureId leftPresence = handLeft | opennessOpen | gesturePresence;

class RecordingMidiListener : public MidiOutputListener
{
public:
    // Kind 0 comes with a 7-bit value, 1 with a 14-bit value and 2 with the negative half of a
    // dual output.
    void handleMidiOutput (GestureId id, int kind, int value) override { heard.emplace_back (id, kind, value); }
    Heard take() { return std::exchange (heard, {}); }
    Heard heard;
};

// Channels count from 1. For cc, 0 to 127 is a controller, 128 the pitch wheel and 129 channel
// pressure. Resolution 0 sends 7 bits, 1 sends a 14-bit pair with the low part on cc2, and 2 sends
// positive values on cc and negative ones on cc2.
GestureConfig midiConfig (GestureId id, std::uint32_t channel, int cc, int resolution = 0, int cc2 = -1)
{
    GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
    c.channel = channel;
    c.midicc = cc;
    c.resolution = resolution;
    c.midicc2 = cc2;
    return c;
}

class MidiPort : public ::testing::Test
{
protected:
    MidiPort()
    {
        AccessPoints::reset();
        AccessPoints::setDocument (&document);
        AccessPoints::setGestureQueue (&queue);
        std::cout.rdbuf (quiet.rdbuf()); // "created output VIMO"
        port = std::make_unique<MidiOutputPort> ("VIMO", std::make_unique<test::ScriptedMidiSystem> (state));
        port->setClock ([this] { return time; });
        port->addListener (&listener);
        queue.addProcessor (port.get());
        port->documentChanged (&document);
    }

    // The port is destroyed while the document, the queue and the redirected stream still exist.
    // std::cout must get its own buffer back before quiet dies, or later output would go through a
    // dangling pointer.
    ~MidiPort() override
    {
        port.reset();
        std::cout.rdbuf (stdoutBuffer);
        AccessPoints::reset();
    }

    // Stores the configurations in the document and makes them the active set;
    // forgets the rest values this sends.
    void activate (std::initializer_list<GestureConfig> configs)
    {
        for (const auto& c : configs)
            document.gestureConfigChanged (c);
        port->activeGesturesChanged (&document, document.computeActiveGestures());
        state->takeLog();
        listener.take();
    }

    Log sent() { return state->takeLog(); }

    VimoDocument document;
    GestureQueue queue;
    std::shared_ptr<test::ScriptedMidiSystem::State> state = std::make_shared<test::ScriptedMidiSystem::State>();
    std::ostringstream quiet;
    std::streambuf* stdoutBuffer = std::cout.rdbuf();
    RecordingMidiListener listener;
    std::unique_ptr<MidiOutputPort> port;
    std::int64_t time = 1000;
};

// Live values are scaled and cut, not rounded: 0.5 * 127 is 63.5 and goes out as 3f, and 0.25 *
// 16383 is 4095.75 and goes out as 4095, which is 31 * 128 + 127, or 7f 1f on the wheel. The low
// nibble of the status byte is the channel less one, so channel 16 gives df.
TEST_F (MidiPort, EveryMessageKindIsByteExact)
{
    struct Case
    {
        const char* name;
        GestureConfig config;
        std::optional<double> before; // a value sent first, not checked
        double x;
        Log bytes;
        Heard heard;
    };
    // 16256 is 127 * 128 + 0, so its high part equals that of 16383 and just the low part changes.
    // The extra half keeps the scaled value from falling below 16256 when it is cut.
    const double m16256 = 16256.5 / 16383.0;
    const Case cases[] = {
        {"7-bit controller 7", midiConfig (leftOpenX, 1, 7), {}, 0.5, {"virtual:VIMO: b0 07 3f"}, {{leftOpenX, 0, 63}}},
        {"14-bit pair, least significant first",
         midiConfig (leftOpenX, 1, 1, 1, 33),
         {},
         1.0,
         {"virtual:VIMO: b0 21 7f", "virtual:VIMO: b0 01 7f"},
         {{leftOpenX, 1, 16383}}},
        {"14-bit pair, lsb change resends both",
         midiConfig (leftOpenX, 1, 1, 1, 33),
         1.0,
         m16256,
         {"virtual:VIMO: b0 21 00", "virtual:VIMO: b0 01 7f"},
         {{leftOpenX, 1, 16256}}},
        {"dual negative",
         midiConfig (leftOpenX, 1, 20, 2, 21),
         {},
         -0.5,
         {"virtual:VIMO: b0 15 3f"},
         {{leftOpenX, 2, 63}}},
        {"dual zero clears both",
         midiConfig (leftOpenX, 1, 20, 2, 21),
         -0.5,
         0.0,
         {"virtual:VIMO: b0 15 00", "virtual:VIMO: b0 14 00"},
         {{leftOpenX, 2, 0}, {leftOpenX, 0, 0}}},
        {"dual positive",
         midiConfig (leftOpenX, 3, 20, 2, 21),
         {},
         1.0,
         {"virtual:VIMO: b2 14 7f"},
         {{leftOpenX, 0, 127}}},
        {"pitch wheel", midiConfig (leftOpenX, 1, 128), {}, 0.25, {"virtual:VIMO: e0 7f 1f"}, {{leftOpenX, 1, 4095}}},
        {"channel pressure on 16",
         midiConfig (leftOpenX, 16, 129),
         {},
         1.0,
         {"virtual:VIMO: df 7f"},
         {{leftOpenX, 0, 127}}},
        {"NaN goes to the lower bound",
         midiConfig (leftOpenX, 1, 7),
         {},
         std::nan (""),
         {"virtual:VIMO: b0 07 00"},
         {{leftOpenX, 0, 0}}},
        {"beyond full scale is clamped",
         midiConfig (leftOpenX, 1, 7),
         {},
         40.0,
         {"virtual:VIMO: b0 07 7f"},
         {{leftOpenX, 0, 127}}},
    };

    // All cases share one port. The NaN case relies on a fresh attack: activation has already sent
    // the rest value 0, and the same 0 still has to go out again.
    for (const auto& c : cases)
    {
        activate ({c.config});
        if (c.before)
        {
            port->processGesture (leftOpenX, *c.before);
            sent();
            listener.take();
        }
        port->processGesture (leftOpenX, c.x);
        EXPECT_EQ (sent(), c.bytes) << c.name;
        EXPECT_EQ (listener.take(), c.heard) << c.name;
    }
}

TEST_F (MidiPort, RepeatedValueSendsNothingButListenersStillHear)
{
    activate ({midiConfig (leftOpenX, 1, 7)});
    port->processGesture (leftOpenX, 0.5);
    port->processGesture (leftOpenX, 0.5);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 07 3f"}));
    EXPECT_EQ (listener.take(), Heard ({{leftOpenX, 0, 63}, {leftOpenX, 0, 63}}));
}

// Pressure on 16, controller 127 on 16 and pressure on 1 each need their own last send time. With
// a limit of 20, the step at 1025 passes for all three, the one at 1035 is 10 after the last send
// and is held, and the one at 1050 is 25 after it and passes.
TEST_F (MidiPort, DecimationHoldsBackEachChannelAndControllerOnItsOwn)
{
    document.setMidiDecimation (20);
    port->documentChanged (&document);
    auto pressure16 = midiConfig (leftOpenX, 16, 129);
    auto controller127On16 = midiConfig (leftOpenY, 16, 127);
    auto pressure1 = midiConfig (leftOpenZ, 1, 129);
    activate ({pressure16, controller127On16, pressure1});

    // Each gesture's first value starts an attack, which forgets every table;
    // let all three attacks begin before measuring.
    for (auto id : {leftOpenX, leftOpenY, leftOpenZ})
        port->processGesture (id, 0.5);
    sent();
    listener.take();

    time += 25;
    for (auto id : {leftOpenX, leftOpenY, leftOpenZ})
        port->processGesture (id, 1.0);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: df 7f", "virtual:VIMO: bf 7f 7f", "virtual:VIMO: d0 7f"}));

    time += 10;
    port->processGesture (leftOpenX, 0.0);
    EXPECT_TRUE (sent().empty());
    EXPECT_EQ (listener.take().size(), 3u); // the held-back value is not heard either

    time += 15;
    port->processGesture (leftOpenX, 0.0);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: df 00"}));
}

// The decay starts from 127 at time 1000 and lasts 300. The step at 1150 falls within the limit of
// 1000 and is dropped, but the one at 1300 ends the ramp and is forced out, so the output still
// reaches its rest value.
TEST_F (MidiPort, HandLostDecaysToRestAlongTheCurveWithForcedLastStep)
{
    document.setMidiDecimation (1000); // only forced steps get through
    port->documentChanged (&document);
    auto config = midiConfig (leftOpenX, 1, 7);
    config.rest = 50;
    config.decay = 300;
    activate ({config});

    port->processGesture (leftOpenX, 1.0);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 07 7f"}));

    port->processGesture (leftPresence, 0.0);
    EXPECT_TRUE (port->isRamping (leftOpenX));
    listener.take();

    time += 150; // inside the decimation: the step is held back
    port->tick();
    EXPECT_TRUE (sent().empty());

    time += 150;
    port->tick();
    // Rest 50 becomes 8192 on the 14-bit scale, and 8192 / 128 is 64, one more than the 63 that a
    // live 0.5 gives.
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 07 40"})); // 8192
    EXPECT_EQ (listener.take(), Heard ({{leftOpenX, 0, 64}}));
    time += 1;
    port->tick();
    EXPECT_FALSE (port->isRamping (leftOpenX));
}

// At half time the expected value is 16383 * (1 - 0.5^0.33), about 3350, so some 80 percent of the
// fall is already done.
TEST_F (MidiPort, RampStepsFollowTheCurveWithoutDecimation)
{
    auto config = midiConfig (leftOpenX, 1, 1, 1, 33);
    config.decay = 300;
    activate ({config});
    port->processGesture (leftOpenX, 1.0);
    port->processGesture (leftPresence, 0.0);
    listener.take();

    time += 150;
    port->tick();
    const auto heard = listener.take();
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_NEAR (std::get<2> (heard[0]), 16383 - 16383 * std::pow (0.5, 0.33), 1.0);
}

TEST_F (MidiPort, NoRestValueOrLatchSendsNothingButNextValueStartsNewAttack)
{
    // The unary plus turns each lambda into a plain function pointer, which gives the list a
    // single element type.
    for (auto setup : {+[] (GestureConfig& c) { c.rest = 101; },
                       +[] (GestureConfig& c)
                       {
                           c.rest = 101;
                           c.decay = 300;
                       },
                       +[] (GestureConfig& c) { c.latch = true; }})
    {
        auto config = midiConfig (leftOpenX, 1, 7);
        setup (config);
        activate ({config});
        port->processGesture (leftOpenX, 0.5);
        sent();
        port->processGesture (leftPresence, 0.0);
        EXPECT_TRUE (sent().empty());
        EXPECT_FALSE (port->isRamping (leftOpenX));

        // A new attack resets every table, so the same value goes out again.
        if (! config.latch)
        {
            port->processGesture (leftOpenX, 0.5);
            EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 07 3f"}));
        }
    }
}

// A ramp needs a last value to start from. The attack of x has cleared the one for y, so y jumps
// to its rest in one message, while x with rest 101 has no rest value to send.
TEST_F (MidiPort, DecayOfSlotWithNothingSentGoesStraightToRest)
{
    auto x = midiConfig (leftOpenX, 1, 7);
    x.rest = 101;
    auto y = midiConfig (leftOpenY, 1, 8);
    y.rest = 50;
    y.decay = 300;
    activate ({x, y});

    port->processGesture (leftOpenX, 1.0); // this attack forgets y's last value
    sent();
    port->processGesture (leftPresence, 0.0);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 08 40"}));
    EXPECT_FALSE (port->isRamping (leftOpenY));
}

// The disabled closed pose borrows its twin's whole output: channel 2 gives b1, the controller is
// 9, and listeners hear the open id rather than the one fed in.
TEST_F (MidiPort, DisabledPoseDrivesItsTwinsOutput)
{
    auto open = midiConfig (leftOpenX, 2, 9);
    auto closed = midiConfig (leftClosedX, 1, 7);
    closed.enabled = false;
    activate ({open, closed});

    port->processGesture (leftClosedX, 0.5);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b1 09 3f"}));
    EXPECT_EQ (listener.take(), Heard ({{leftOpenX, 0, 63}}));

    open.enabled = false;
    activate ({open});
    port->processGesture (leftClosedX, 0.5);
    EXPECT_TRUE (sent().empty());
}

// Using the linked open pose first sends the closed one to its rest, 100 percent as 7f. Its own
// value follows: 0.25 * 127 is 31.75, cut to 31 or 1f.
TEST_F (MidiPort, LinkedPoseSilencesTwinWithAnotherOutput)
{
    auto open = midiConfig (leftOpenX, 1, 7);
    open.linked = 1;
    auto closed = midiConfig (leftClosedX, 1, 8);
    closed.rest = 100;
    activate ({open, closed});
    port->processGesture (leftClosedX, 0.5);
    sent();

    port->processGesture (leftOpenX, 0.25);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 08 7f", "virtual:VIMO: b0 07 1f"}));

    // Same channel and controller: nothing to silence.
    closed.midicc = 7;
    activate ({open, closed});
    port->processGesture (leftOpenX, 0.75);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 07 5f"}));
}

// A wheel whose gesture moves to another controller is centred: 8192 is 64 * 128, so 00 40. Muting
// sends the rest value instead, which is 0 here, so 00 00. The change of controller gives three
// reports for two messages, so the two counts can differ.
TEST_F (MidiPort, ChangedControllerResetsPitchWheelAndMutedOneGoesToRest)
{
    auto wheel = midiConfig (leftOpenX, 1, 128);
    activate ({wheel});
    port->processGesture (leftOpenX, 0.25);
    sent();
    listener.take();

    auto controller = wheel;
    controller.midicc = 7;
    document.gestureConfigChanged (controller);
    port->activeGesturesChanged (&document, document.computeActiveGestures());
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: e0 00 40", "virtual:VIMO: b0 07 00"}));
    EXPECT_EQ (listener.take(), Heard ({{leftOpenX, 1, 8192}, {leftOpenX, 1, 0}, {leftOpenX, 0, 0}}));

    // Muting leaves the active set; the output is sent its rest instead.
    activate ({wheel});
    port->processGesture (leftOpenX, 0.25);
    sent();
    auto muted = wheel;
    muted.mute = true;
    document.gestureConfigChanged (muted);
    port->activeGesturesChanged (&document, document.computeActiveGestures());
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: e0 00 00"}));
}

// The old controllers are zeroed before the new ones get their rest value, so a receiver is not
// left holding the old value on a controller that no gesture drives any more.
TEST_F (MidiPort, ChangedControllersResetTheOldPairOrDualOutputToZeroFirst)
{
    struct Case
    {
        const char* name;
        GestureConfig from, to;
        double before;
        Log bytes;
        Heard heard;
    };
    const Case cases[] = {
        {"14-bit pair",
         midiConfig (leftOpenX, 1, 1, 1, 33),
         midiConfig (leftOpenX, 1, 2, 1, 34),
         1.0,
         {"virtual:VIMO: b0 21 00", "virtual:VIMO: b0 01 00", "virtual:VIMO: b0 22 00", "virtual:VIMO: b0 02 00"},
         {{leftOpenX, 1, 0}, {leftOpenX, 1, 0}, {leftOpenX, 1, 0}}},
        {"dual",
         midiConfig (leftOpenX, 1, 20, 2, 21),
         midiConfig (leftOpenX, 1, 22, 2, 23),
         -0.5,
         {"virtual:VIMO: b0 15 00", "virtual:VIMO: b0 14 00", "virtual:VIMO: b0 17 00", "virtual:VIMO: b0 16 00"},
         {{leftOpenX, 2, 0}, {leftOpenX, 0, 0}, {leftOpenX, 0, 0}, {leftOpenX, 2, 0}, {leftOpenX, 0, 0}}},
    };

    for (const auto& c : cases)
    {
        activate ({c.from});
        port->processGesture (leftOpenX, c.before);
        sent();
        listener.take();

        document.gestureConfigChanged (c.to);
        port->activeGesturesChanged (&document, document.computeActiveGestures());
        EXPECT_EQ (sent(), c.bytes) << c.name;
        EXPECT_EQ (listener.take(), c.heard) << c.name;
    }
}

TEST_F (MidiPort, DocumentNamesTheDeviceAndClosingTheDocumentClosesIt)
{
    {
        // The inner braces release the lock early. sent() takes the same mutex, which is not
        // recursive, so still holding it there could hang the test.
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->devices.add ({"Synth", "synth-1"});
    }
    document.setMidiOutputName ("Synth");
    port->documentChanged (&document);
    activate ({midiConfig (leftOpenX, 1, 7)});
    port->processGesture (leftOpenX, 0.5);
    EXPECT_EQ (sent(), Log ({"synth-1: b0 07 3f", "virtual:VIMO: b0 07 3f"}));

    port->documentClosing (&document);
    port->sendToOutputs (juce::MidiMessage::controllerEvent (1, 7, 1));
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 07 01"}));

    port->setOutputName ("Synth");
    port->sendToOutputs (juce::MidiMessage::controllerEvent (1, 7, 2));
    EXPECT_EQ (sent(), Log ({"synth-1: b0 07 02", "virtual:VIMO: b0 07 02"}));
}

// The clock moves by 1 against a limit of 1000, so an ordinary value would be held back; this rest
// value is forced past the limit.
TEST_F (MidiPort, RestOnActiveSetChangeIsNotSwallowedByDecimation)
{
    document.setMidiDecimation (1000);
    port->documentChanged (&document);
    auto config = midiConfig (leftOpenX, 1, 7);
    activate ({config});
    port->processGesture (leftOpenX, 0.5);
    sent();

    time += 1;
    port->activeGesturesChanged (&document, document.computeActiveGestures());
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 07 00"}));
}

TEST_F (MidiPort, NegativeDecimationFromDocumentDoesNotBlockEverything)
{
    document.setMidiDecimation (-5);
    port->documentChanged (&document);
    activate ({midiConfig (leftOpenX, 1, 7)});
    port->processGesture (leftOpenX, 0.5);
    EXPECT_EQ (sent(), Log ({"virtual:VIMO: b0 07 3f"}));
}

// With smoothing 3 the last value weighs three parts and the new one a single part: (3 * 0 +
// 16383) / 4 is 4095.75. This result is rounded, unlike an unsmoothed value, which is cut.
TEST_F (MidiPort, SmoothingBlendsWithLastSentValue)
{
    document.setSmoothing (3);
    activate ({midiConfig (leftOpenX, 1, 1, 1, 33)});
    port->processGesture (leftOpenX, 0.0); // first value of the attack: no smoothing
    port->processGesture (leftOpenX, 1.0);
    const auto heard = listener.take();
    ASSERT_EQ (heard.size(), 2u);
    EXPECT_EQ (std::get<2> (heard[1]), 4096); // 0 + 16383 / 4, rounded
}

} // namespace

namespace
{
// The port's own timer steps a decay of 30 on the real clock, so the number of messages is not
// fixed. At least two must come, and the last must be the rest value, 100 percent as 7f.
TEST_F (MidiPort, StartedPortDrivesDecayOnItsTimerAndStopsCleanly)
{
    port->setClock (nullptr); // the real monotonic clock
    auto config = midiConfig (leftOpenX, 1, 7);
    config.rest = 100;
    config.decay = 30;
    activate ({config});
    port->processGesture (leftOpenX, 0.0);
    port->processGesture (leftPresence, 0.0);
    sent();

    port->start();
    Log all;
    EXPECT_TRUE (test::pumpMessagesUntil (
        [&]
        {
            for (auto& line : sent())
                all.push_back (line);
            return ! port->isRamping (leftOpenX);
        }));
    port->stop();

    ASSERT_GE (all.size(), 2u);
    EXPECT_EQ (all.back(), "virtual:VIMO: b0 07 7f");
}
} // namespace
