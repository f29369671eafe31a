/*
 * Drives an OscOutputPort with gesture values and reads the datagrams back through a local
 * receiver. The fixture enables OSC in the document, points it at the receiver and gives the port
 * a clock that tests advance by hand. Tests then call activate, processGesture and tick, in an
 * order that matters because the port filters by the last value and send time. Datagrams and
 * listener reports are checked separately, since a value can be heard without being sent.
 */
#include "engine/OscOutputPort.h"
#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"

#include "OscTestReceiver.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{
using namespace vimo;
using Heard = std::vector<std::pair<GestureId, double>>;

constexpr GestureId leftOpenX = handLeft | opennessOpen | gesturePositionX;
constexpr GestureId leftClosedX = handLeft | opennessClosed | gesturePositionX;
constexpr GestureId leftOpenY = handLeft | opennessOpen | gesturePositionY;
constexpr GestureId leftPresence = handLeft | opennessOpen | gesturePresence;

class RecordingOscListener : public OscOutputListener
{
public:
    void handleOscOutput (GestureId id, double value) override { heard.emplace_back (id, value); }
    Heard take() { return std::exchange (heard, {}); }
    Heard heard;
};

// This channel value is what selects OSC for a gesture; a channel of 0 leaves it with no output.
GestureConfig oscConfig (GestureId id)
{
    GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
    c.channel = GestureConfig::oscChannel;
    return c;
}

class OscPort : public ::testing::Test
{
protected:
    // The receiver is the first member declared, so its port number is known here. The document
    // gets its OSC settings before documentChanged, the call through which the port takes them
    // over.
    OscPort()
    {
        AccessPoints::reset();
        AccessPoints::setDocument (&document);
        AccessPoints::setGestureQueue (&queue);
        document.setOscHostname ("localhost");
        document.setOscPortNumber (receiver.getPort());
        document.setOscEnabled (true);

        port = std::make_unique<OscOutputPort>();
        port->stop(); // the tests step the ramps themselves
        port->setClock ([this] { return time; });
        port->setAlertHandler ([this] (auto& title, auto& message)
                               { alerts.push_back ((title + "|" + message).toStdString()); });
        port->addListener (&listener);
        queue.addProcessor (port.get());
        port->documentChanged (&document);
    }

    // The queue holds a plain pointer to the port, and the port's clock and alert handler refer to
    // this fixture, so the port goes while these members still exist.
    ~OscPort() override
    {
        port.reset();
        AccessPoints::reset();
    }

    void activate (std::initializer_list<GestureConfig> configs)
    {
        for (const auto& c : configs)
            document.gestureConfigChanged (c);
        port->activeGesturesChanged (&document, document.computeActiveGestures());
        // Activation can send rest values, so both records are emptied here and a test starts from
        // silence.
        receiver.receive();
        listener.take();
    }

    std::vector<std::pair<std::string, float>> received()
    {
        std::vector<std::pair<std::string, float>> result;
        for (const auto& m : receiver.receive())
        {
            EXPECT_TRUE (m.inImmediateBundle);
            EXPECT_EQ (m.types, "f");
            result.emplace_back (m.path, m.value);
        }
        return result;
    }

    using Received = std::vector<std::pair<std::string, float>>;

    test::OscTestReceiver receiver;
    VimoDocument document;
    GestureQueue queue;
    RecordingOscListener listener;
    std::vector<std::string> alerts;
    std::unique_ptr<OscOutputPort> port;
    std::int64_t time = 1000;
};

TEST_F (OscPort, ValueArrivesAsOneFloatOnTheGesturePathAt127001)
{
    activate ({oscConfig (leftOpenX)});
    EXPECT_EQ (port->getClient().getHost(), "127.0.0.1");

    port->processGesture (leftOpenX, 0.5);
    EXPECT_EQ (received(), Received ({{"/left/open/posx", 0.5f}}));
    EXPECT_EQ (listener.take(), Heard ({{leftOpenX, 0.5}}));

    port->processGesture (leftOpenX, -7.0); // clamped to -1
    port->processGesture (leftOpenX, std::nan (""));
    EXPECT_EQ (received(), Received ({{"/left/open/posx", -1.0f}})); // NaN is -1 too: a repeat
}

TEST_F (OscPort, RepeatedValueSendsOneDatagramButIsHeardTwice)
{
    activate ({oscConfig (leftOpenX)});
    port->processGesture (leftOpenX, 0.25);
    port->processGesture (leftOpenX, 0.25);
    EXPECT_EQ (received().size(), 1u);
    EXPECT_EQ (listener.take().size(), 2u);
}

// Switched off, the port neither sends nor reports live values. Leaving the active set still
// reports the rest value 0.0, so listeners do not keep a stale one.
TEST_F (OscPort, DisabledSendsNothingButLeavingTheActiveSetIsStillHeard)
{
    activate ({oscConfig (leftOpenX)});
    document.setOscEnabled (false);
    port->documentChanged (&document);

    port->processGesture (leftOpenX, 0.25);
    EXPECT_TRUE (received().empty());
    EXPECT_TRUE (listener.take().empty());

    auto none = oscConfig (leftOpenX);
    none.channel = 0; // no output any more
    document.gestureConfigChanged (none);
    port->activeGesturesChanged (&document, document.computeActiveGestures());
    EXPECT_EQ (listener.take(), Heard ({{leftOpenX, 0.0}}));
    EXPECT_TRUE (received().empty());
}

// With a limit of 50, the values at 1060 come 60 after the attacks and pass. The one for x at 1080
// is just 20 after its last send and is held. The rest value at 1081 goes out in spite of the
// limit.
TEST_F (OscPort, DecimationHoldsBackEachGestureOnItsOwnButNotForcedValues)
{
    document.setOscDecimation (50);
    port->documentChanged (&document);
    activate ({oscConfig (leftOpenX), oscConfig (leftOpenY)});
    port->processGesture (leftOpenX, 0.1);
    port->processGesture (leftOpenY, 0.1); // starts its attack: every table forgets
    receiver.receive();

    time += 60;
    port->processGesture (leftOpenX, 0.2);
    port->processGesture (leftOpenY, 0.2);
    time += 20;
    port->processGesture (leftOpenX, 0.3);
    EXPECT_EQ (received(), Received ({{"/left/open/posx", 0.2f}, {"/left/open/posy", 0.2f}}));

    // The rest sent on an active-set change is forced through.
    time += 1;
    port->activeGesturesChanged (&document, document.computeActiveGestures());
    const auto afterChange = received();
    // How many datagrams the change causes is left open; the last one must carry the rest value.
    ASSERT_FALSE (afterChange.empty());
    EXPECT_EQ (afterChange.back().second, 0.0f);
}

// The last value weighs three parts and the new one a single part: (3 * 0.2 + 0.6) / 4 = 0.3.
TEST_F (OscPort, SmoothingAppliesOnlyOnceALastValueIsKnown)
{
    document.setSmoothing (3);
    activate ({oscConfig (leftOpenX)});
    port->processGesture (leftOpenX, 0.2); // attack start: nothing to blend with
    port->processGesture (leftOpenX, 0.6);
    const auto heard = listener.take();
    ASSERT_EQ (heard.size(), 2u);
    EXPECT_DOUBLE_EQ (heard[0].second, 0.2);
    EXPECT_NEAR (heard[1].second, 0.3, 1e-12);
}

TEST_F (OscPort, HandLostRampsToRestWithForcedEnd)
{
    auto config = oscConfig (leftOpenX);
    config.rest = 50;
    config.decay = 200;
    activate ({config});
    port->processGesture (leftOpenX, -1.0);
    receiver.receive();

    port->processGesture (leftPresence, 0.0);
    EXPECT_TRUE (port->isRamping (leftOpenX));
    time += 100;
    port->tick();
    time += 100;
    port->tick();
    const auto steps = received();
    ASSERT_EQ (steps.size(), 2u); // the first step repeats the start value
    EXPECT_NEAR (steps[0].second, -1.0 + 1.5 * std::pow (0.5, 0.33), 1e-5);
    EXPECT_EQ (steps[1].second, 0.5f);
}

// A decay is set in both cases, so it is the absent rest value or the latch that keeps the ramp
// from starting.
TEST_F (OscPort, NoRestOrLatchSendsNothingWhenHandIsLost)
{
    for (auto setup : {+[] (GestureConfig& c) { c.rest = 101; }, +[] (GestureConfig& c) { c.latch = true; }})
    {
        auto config = oscConfig (leftOpenX);
        config.decay = 200;
        setup (config);
        activate ({config});
        port->processGesture (leftOpenX, 0.5);
        receiver.receive();
        port->processGesture (leftPresence, 0.0);
        EXPECT_TRUE (received().empty());
        EXPECT_FALSE (port->isRamping (leftOpenX));
    }
}

// A value fed to the disabled open pose takes the path of its closed twin, and listeners hear the
// closed id.
TEST_F (OscPort, DisabledPoseGoesOutOnTwinsPathAndSlot)
{
    auto open = oscConfig (leftOpenX);
    open.enabled = false;
    activate ({open, oscConfig (leftClosedX)});
    port->processGesture (leftOpenX, 0.75);
    EXPECT_EQ (received(), Received ({{"/left/closed/posx", 0.75f}}));
    EXPECT_EQ (listener.take(), Heard ({{leftClosedX, 0.75}}));
}

// The twin is sent its rest, -100 percent as -1.0, before the new value of the linked pose goes
// out.
TEST_F (OscPort, LinkedPoseStopsItsTwin)
{
    auto open = oscConfig (leftOpenX);
    open.linked = 1;
    auto closed = oscConfig (leftClosedX);
    closed.rest = -100;
    activate ({open, closed});
    port->processGesture (leftClosedX, 0.5);
    receiver.receive();

    port->processGesture (leftOpenX, 0.25);
    EXPECT_EQ (received(), Received ({{"/left/closed/posx", -1.0f}, {"/left/open/posx", 0.25f}}));
}

// The slash and 994 letters make 995 characters, the longest address the bundle writer takes; one
// more is refused. Refused values are still reported, so listeners hear all three.
TEST_F (OscPort, PathOfMaximumLengthIsSentAndLongerOneIsRefused)
{
    activate ({oscConfig (leftOpenX), oscConfig (leftOpenY)});
    const juce::String longest = "/" + juce::String::repeatedString ("a", 994);
    const juce::String tooLong = "/" + juce::String::repeatedString ("b", 995);
    document.setOscPath (leftOpenX, longest);
    document.setOscPath (leftOpenY, tooLong);

    port->processGesture (leftOpenX, 0.5);
    port->processGesture (leftOpenY, 0.5);
    const auto got = received();
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].first, longest.toStdString());

    port->processGesture (leftOpenY, 0.25); // and the port carries on
    EXPECT_EQ (listener.take().size(), 3u);
}

// 70000 is above the highest port, 65535, so none of the three values can be sent, yet the alert
// comes once.
TEST_F (OscPort, SetupFailureIsShownOncePerConfiguration)
{
    activate ({oscConfig (leftOpenX)});
    document.setOscPortNumber (70000);
    port->documentChanged (&document);
    for (double x : {0.1, 0.2, 0.3})
        port->processGesture (leftOpenX, x);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0], "OSC client setup failed|Failed to configure an OSC client for host '127.0.0.1' and port "
                          "'70000'.\n\nPlease make sure that these are valid and that no other software is already "
                          "using them.");

    port->documentChanged (&document); // any document change re-arms it
    port->processGesture (leftOpenX, 0.4);
    EXPECT_EQ (alerts.size(), 2u);
}

// No documentChanged follows the closing, so documentClosing alone has to stop the sending and
// drop the connection, even though the gesture is still in the active set.
TEST_F (OscPort, ClosingDocumentSwitchesThePortOff)
{
    activate ({oscConfig (leftOpenX)});
    port->documentClosing (&document);
    port->processGesture (leftOpenX, 0.5);
    EXPECT_TRUE (received().empty());
    EXPECT_FALSE (port->getClient().isConnected());
}

} // namespace
