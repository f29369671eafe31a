/*
 * Feeds hand-built frames into a LeapHandler and checks what comes out at the far end of the
 * gesture queue. Most tests share one fixture: play() injects a frame, drains the queue on the
 * same thread and returns the lines that a recording processor and the swipe hook wrote into one
 * log. In a line such as "p 211 0.75" the hex id holds the kind of gesture, the pose (1 open, 2
 * closed, 0 neither) and the hand (1 left, 2 right). State such as taken slots, pose filter and
 * swipe times carries over from frame to frame, so the order of play() calls and their timestamps,
 * in microseconds, are part of each test. The last test runs real threads instead.
 */
#include "engine/LeapHandler.h"
#include "engine/AccessPoints.h"
#include "engine/ControllerStateListener.h"
#include "engine/GestureHandler.h"
#include "engine/GestureQueue.h"
#include "tests/engine/GestureTestDoubles.h"
#include "tests/engine/LeapTestFrames.h"

#include "platform/leap/SyntheticPerformance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

using namespace vimo;
using namespace vimo::test;
using Lines = std::vector<std::string>;
using State = Leap::Gesture::State;

namespace
{
// Display without cells: each lookup answers null and openness reports are dropped, so the log
// alone shows what was produced.
class QuietDisplay : public GestureDisplay
{
public:
    GestureCell* getRenderer (GestureId) override { return nullptr; }
    void setHandOpenness (int, int) override {}
};

// One handler with a null source, so frames arrive only when a test injects them and everything
// runs on the test's own thread.
struct LeapHandlerTest : ::testing::Test
{
    LeapHandlerTest()
    {
        queue.addProcessor (&recorder);
        queue.setDisplay (&display);
        // Swipes do not come through the recorder but through this global hook. Writing them to
        // the same log keeps them in order with the other gestures and lets play() return both.
        AccessPoints::setSwipeHook ([this] (int d) { log.add ("swipe " + hexId ((GestureId)d)); });
        queue.processPending(); // hands back the initially empty list
    }

    // The hook captures this fixture, so it has to be gone before the log it writes to is
    // destroyed.
    ~LeapHandlerTest() override { AccessPoints::reset(); }

    // The gestures one injected frame produced, in order.
    Lines play (const Leap::Frame& frame)
    {
        // Drops what was logged between frames, for instance by a setter, so that the result
        // belongs to this frame alone.
        log.take();
        leap.getController().injectFrame (frame);
        queue.processPending();
        return log.take();
    }

    // Shorthand for a frame built from shapes. An empty hand list still makes a valid frame, which
    // is how tests say that the hands have left; a default-constructed Leap::Frame is invalid and
    // means something else.
    Lines play (std::int64_t time, const std::vector<HandShape>& hands, std::vector<Leap::Gesture> gestures = {})
    {
        return play (makeFrame (time, hands, std::move (gestures)));
    }

    // Members are destroyed in reverse order: the handler goes first, then the queue it writes to,
    // then the display, recorder and log that the queue leads to. Keep the log first and the
    // handler last.
    CallLog log;
    RecordingProcessor recorder{log, "p"};
    QuietDisplay display;
    GestureQueue queue;
    LeapHandler leap{&queue, nullptr};
};

// Value of each id in the lines ("p <id> <value>").
std::map<GestureId, double> valuesOf (const Lines& lines)
{
    std::map<GestureId, double> values;
    for (const auto& line : lines)
    {
        std::istringstream in (line);
        std::string who, id;
        double value = 0;
        // Swipe lines have no third field and another first word, so they are skipped. If an id
        // occurs twice, the later line wins.
        if (in >> who >> id >> value && who == "p")
            values[(GestureId)std::strtoul (id.c_str(), nullptr, 16)] = value;
    }
    return values;
}

// Which slot shows the hand, found by its up/down value: 1 left, 2 right, 0 none.
int slotShowing (const std::map<GestureId, double>& values, double upDown)
{
    // The pose digit is ignored, so an open and a closed hand are both found. The height serves as
    // the hand's name tag, which works only while no two hands in a frame share it.
    for (const auto& [id, value] : values)
        if (getGestureType (id) == gesturePositionY && std::abs (value - upDown) < 1e-6)
            return (int)getGestureHand (id);
    return 0;
}
} // namespace

// Each case brings hands into view one per frame and checks which slot each holds at the end. The
// order of arrival matters for the "first seen" modes, and a hand that finds no slot must not show
// up anywhere.
TEST_F (LeapHandlerTest, HandsTakeSlotsByDexterityModeAndActiveHands)
{
    struct Arrival
    {
        float x;
        Leap::Hand::Side side;
        int expectedSlot;
    };
    struct Case
    {
        const char* what;
        int mode, active;
        std::vector<Arrival> arrivals; // one more hand in view per frame
    };
    const auto L = Leap::Hand::sideLeft;
    const auto R = Leap::Hand::sideRight;

    // The sides are often set against the position on purpose: in mode 2 a hand classified as
    // right at x = -50 must land in slot 1, while in mode 1 the classification wins over the
    // position.
    const Case cases[] = {
        {"side: left of centre", 2, 0, {{-50, R, 1}}},
        {"side: centre counts as right", 2, 0, {{0, L, 2}}},
        {"first seen is left", 3, 0, {{50, R, 1}, {-50, L, 2}}},
        {"first seen is right", 4, 0, {{-50, L, 2}, {50, R, 1}}},
        {"smart follows the device's classification", 1, 0, {{50, L, 1}, {-50, R, 2}}},
        {"unknown mode acts as smart", 7, 0, {{50, L, 1}}},
        {"only left: second hand stays out", 2, 1, {{50, R, 1}, {-50, L, 0}}},
        {"only right", 2, 2, {{-50, L, 2}, {50, R, 0}}},
    };

    for (const auto& c : cases)
    {
        // A hand keeps its slot over later frames, so each case needs a handler and queue of its
        // own; reusing one would carry slots into the next case.
        GestureQueue q;
        CallLog caseLog;
        RecordingProcessor p (caseLog, "p");
        q.addProcessor (&p);
        q.processPending();
        LeapHandler handler (&q, nullptr);
        handler.setDexterityDetection (c.mode);
        handler.setActiveHands (c.active);

        std::vector<HandShape> inView;
        for (size_t i = 0; i < c.arrivals.size(); ++i)
        {
            HandShape shape;
            shape.id = (std::int32_t)i + 1;
            // Heights 130 and 190 lie inside the default limits of 100 to 400 and give the up/down
            // values 30/300 = 0.1 and 90/300 = 0.3, which tell the two hands apart.
            shape.palm = {c.arrivals[i].x, 130.0f + 60.0f * (float)i, 0.0f};
            shape.side = c.arrivals[i].side;
            inView.push_back (shape);
            handler.getController().injectFrame (makeFrame (10000 * (std::int64_t)i, inView));
            q.processPending();
        }

        // Only the last frame counts: every hand is in view there.
        const auto all = caseLog.get();
        // A hand in a slot gives ten lines per frame. Where the second hand stays out, the last
        // frame has only 10 of the 20 lines wanted, so the window reaches back into the frame
        // before. That does no harm, because the first hand has not moved and gives the same
        // values there.
        Lines last;
        for (auto it = all.rbegin(); it != all.rend() && last.size() < 10 * inView.size(); ++it)
            last.insert (last.begin(), *it);
        const auto values = valuesOf (last);

        for (size_t i = 0; i < c.arrivals.size(); ++i)
            EXPECT_EQ (slotShowing (values, (30.0 + 60.0 * (double)i) / 300.0), c.arrivals[i].expectedSlot)
                << c.what << ", hand " << i + 1;
    }
}

// Position is the distance past the minimum divided by the span. With the default limits 0 to 200,
// 100 to 400 and 0 to 100, the palm below gives 150/200, (250 - 100)/300 and 50/100, with the sign
// then set per axis.
TEST_F (LeapHandlerTest, PositionIsNormalisedInsideTheSlotBoundaries)
{
    HandShape hand;
    hand.palm = {-150.0f, 250.0f, 50.0f};
    auto values = valuesOf (play (0, {hand}));
    EXPECT_DOUBLE_EQ (values[0x211], 0.75);
    EXPECT_DOUBLE_EQ (values[0x311], 0.5);
    EXPECT_DOUBLE_EQ (values[0x411], -0.5);

    GestureQueue q;
    CallLog rightLog;
    RecordingProcessor p (rightLog, "p");
    q.addProcessor (&p);
    q.processPending();
    // The same palm in the right slot: sideways values are positive away from the body's middle,
    // so x = -150 turns from 0.75 into -0.75. The limits apply to the distance from the centre,
    // which is why a hand on the far side may still take the slot.
    LeapHandler rightOnly (&q, nullptr);
    rightOnly.setActiveHands (2);
    rightOnly.getController().injectFrame (makeFrame (0, {hand}));
    q.processPending();

    values = valuesOf (rightLog.get());
    EXPECT_DOUBLE_EQ (values[0x212], -0.75);
    EXPECT_DOUBLE_EQ (values[0x312], 0.5);
    EXPECT_DOUBLE_EQ (values[0x412], -0.5);
}

// Each angle is measured without its sign, reduced by the minimum, divided by the span and then
// given a sign that depends on the hand. Both hands have the same tilt here, so differing results
// come from the mirroring and the ranges alone.
TEST_F (LeapHandlerTest, InclinationIsMeasuredPastTheMinimumAndMirroredPerHand)
{
    // Pitch 0.5, yaw -0.4 from the direction; roll 1.0 from the palm normal.
    HandShape left;
    left.palm = {-100.0f, 250.0f, 0.0f};
    // With z at -1 the x and y parts are the tangents of yaw and pitch, so the angles come back
    // exactly as written. The vector need not have length one for this.
    left.direction = Leap::Vector (std::tan (-0.4f), std::tan (0.5f), -1.0f);
    left.roll = 1.0f;
    HandShape right = left;
    right.id = 2;
    right.palm.x = 100.0f;

    // Fixes the slots by position, since both shapes carry the same left classification.
    leap.setDexterityDetection (2);
    // Only two of the ranges are changed. The other expectations rest on the defaults, which run
    // from 0 to half pi for pitch and yaw and from 0 to pi for roll.
    leap.setLeftPitchRange (0.25, 0.75);
    leap.setRightYawRange (0.5, 1.0);
    const auto values = valuesOf (play (0, {left, right}));

    const double halfPi = 1.5707963268, pi = 3.1415926536;
    struct Case
    {
        GestureId id;
        double expected;
    };
    const Case cases[] = {
        {0x811, 0.5},                              // (0.5 - 0.25) / 0.5
        {0x911, 1.0 / pi},                         // left: roll as measured
        {0xa11, 0.4 / halfPi},                     // left: yaw mirrored
        {0x812, 0.5 / halfPi}, {0x912, -1.0 / pi}, // right: roll mirrored
        {0xa12, 0.0},                              // |yaw| below the right minimum
    };
    for (const auto& c : cases)
        EXPECT_NEAR (values.at (c.id), c.expected, 1e-5) << hexId (c.id);
}

// Ten lines per hand and frame, in a fixed order: the pose, then three positions, three movements
// and three inclinations. Movement compares with the hand's previous frame, so the first frame has
// to give zero rather than a jump from the origin.
TEST_F (LeapHandlerTest, FirstFrameGivesEveryKindInOrderAndMovementFollowsTheHand)
{
    HandShape hand;
    const auto first = play (0, {hand});
    Lines ids;
    // The search starts at index 2 to pass the blank after "p", so "p 211 0.5" is cut to "p 211".
    for (const auto& line : first)
        ids.push_back (line.substr (0, line.find (' ', 2)));
    EXPECT_EQ (ids, (Lines{"p 111", "p 211", "p 311", "p 411", "p 511", "p 611", "p 711", "p 811", "p 911", "p a11"}));
    EXPECT_EQ (valuesOf (first)[0x511], 0.0);
    EXPECT_EQ (valuesOf (first)[0x611], 0.0);
    EXPECT_EQ (valuesOf (first)[0x711], 0.0);

    // Steps are divided by the same spans as positions: 20/200, 30/300 and 10/100 all come to 0.1,
    // and only the signs differ.
    hand.palm = hand.palm + Leap::Vector (20.0f, 30.0f, 10.0f);
    const auto moved = valuesOf (play (10000, {hand}));
    EXPECT_NEAR (moved.at (0x511), -0.1, 1e-6); // left hand: moving right is inwards
    EXPECT_NEAR (moved.at (0x611), 0.1, 1e-6);
    EXPECT_NEAR (moved.at (0x711), -0.1, 1e-6);
}

// The limits guard the entry to a slot, not the stay in it. Otherwise a playing hand that strays
// over the edge would be lost in the middle of a gesture.
TEST_F (LeapHandlerTest, HandOutsideBoundariesTakesNoFreeSlotButKeepsATakenOne)
{
    HandShape high;
    high.palm = {-100.0f, 450.0f, 0.0f};
    EXPECT_TRUE (play (0, {high}).empty());

    // One millimetre past the default side limit of 200, with the height well inside, so the side
    // alone keeps it out.
    HandShape wide;
    wide.palm = {-201.0f, 250.0f, 0.0f};
    EXPECT_TRUE (play (10000, {wide}).empty());

    HandShape hand;
    hand.id = 5;
    ASSERT_FALSE (play (20000, {hand}).empty());
    // Now both limits are crossed by a hand that already has its slot. The values are not clamped
    // and run past 1: 300/200 = 1.5 and (450 - 100)/300 = 1.17.
    hand.palm = {-300.0f, 450.0f, 0.0f};
    const auto values = valuesOf (play (30000, {hand}));
    EXPECT_DOUBLE_EQ (values.at (0x211), 1.5);
    EXPECT_NEAR (values.at (0x311), 350.0 / 300.0, 1e-7);
}

// A hand that leaves ends both poses and then the hand itself, each with value 0, whichever pose
// it had. The lines come once, in the first valid frame without the hand.
TEST_F (LeapHandlerTest, LostHandGivesThreeLostGesturesAndTheNextHandStartsFresh)
{
    HandShape hand;
    play (0, {hand});
    play (10000, {hand});
    EXPECT_TRUE (play (Leap::Frame()).empty()); // an invalid frame loses nothing

    EXPECT_EQ (play (30000, {}), (Lines{"p 111 0", "p 121 0", "p 101 0"}));
    EXPECT_TRUE (play (40000, {}).empty());

    // A closed hand elsewhere: its pose is its own at once, its movement starts at zero.
    HandShape next;
    next.id = 2;
    next.open = false;
    next.palm = {-50.0f, 300.0f, 20.0f};
    const auto lines = play (50000, {next});
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.front(), "p 121 1");
    const auto values = valuesOf (lines);
    EXPECT_EQ (values.at (0x521), 0.0);
    EXPECT_EQ (values.at (0x621), 0.0);
    EXPECT_EQ (values.at (0x721), 0.0);
}

// A pose change has to get through two gates: the filter's average must have changed, and the palm
// must be roughly level, facing down or up. Until then each frame goes on reporting the old pose
// with value 1.
TEST_F (LeapHandlerTest, PoseChangesOnlyWhenFilteredAndFlatAndCentral)
{
    HandShape hand;
    play (0, {hand});

    // Default length 4: one closed frame is not enough, the second is.
    hand.open = false;
    EXPECT_EQ (play (10000, {hand}).front(), "p 111 1");
    // Counting open as 1 and closed as 2, the four stored codes are now 1, 1, 2, 2; their mean of
    // 1.5 rounds up to closed. After one closed frame it was 1.25, which still rounded to open.
    // The frame of the change reports the old pose, then the new one, and files its values under
    // the new one.
    const auto second = play (20000, {hand});
    ASSERT_GE (second.size(), 3u);
    EXPECT_EQ (second[0], "p 111 1");
    EXPECT_EQ (second[1], "p 121 1");
    EXPECT_EQ (second[2].substr (0, 5), "p 221");

    // Length 1, palm sideways: the change waits until the hand is flat again.
    leap.setOpennessDetection (1);
    hand.open = true;
    hand.roll = 1.5f;
    // Exactly ten lines means that no change was reported: a change adds the second pose line.
    const auto sideways = play (30000, {hand});
    EXPECT_EQ (sideways.size(), 10u);
    EXPECT_EQ (sideways.front(), "p 121 1");

    hand.roll = 0.2f;
    // With length 1 a single frame decides, so the change comes in the first flat frame: the old
    // pose is at index 0 and the new one at index 1.
    const auto flat = play (40000, {hand});
    ASSERT_GE (flat.size(), 2u);
    EXPECT_EQ (flat[1], "p 111 1");

    // Palm up counts as flat too.
    hand.open = false;
    hand.roll = 3.1f;
    EXPECT_EQ (play (50000, {hand})[1], "p 121 1");
}

// Shows the filter by itself: a ring of the latest codes whose mean is rounded to the nearest
// code. Open is 0x10 and closed 0x20; 0 stands for neither and pulls the mean down.
TEST (OpennessFilter, AveragesCodesWithHalvesRoundedUp)
{
    struct Case
    {
        int length;
        int fillWith;
        std::vector<int> added;
        int expected;
    };
    // Counting in steps of 0x10, the first case averages 0, 0, 0, 2 to 0.5, which rounds up to 1,
    // open. The length 3 case averages 2, 1, 1 to 1.33, also open.
    const Case cases[] = {
        {4, 0, {0x20}, 0x10},          // a single closed code reads open
        {4, 0x10, {0x20, 0x20}, 0x20}, // two of each reads closed
        {4, 0x10, {0x20}, 0x10},       {3, 0x20, {0x10, 0x10}, 0x10},
        {1, 0x10, {0x20}, 0x20},       {4, 0x20, {0x10, 0x10, 0x10, 0x10, 0x20}, 0x10}, // the oldest is overwritten
        {0, 0x10, {0x20}, 0x20},                                                        // length clamped to 1
    };

    for (const auto& c : cases)
    {
        OpennessFilter filter;
        filter.setLength (c.length);
        filter.fill (c.fillWith);
        for (int code : c.added)
            filter.add (code);
        EXPECT_EQ (filter.getResult(), c.expected) << "length " << c.length;
    }

    // The length is clamped to 20 at the top as it is to 1 at the bottom. The enlarged ring must
    // not bring in empty entries, which would drag the mean away from closed.
    OpennessFilter filter;
    filter.fill (0x20);
    filter.setLength (25);
    EXPECT_EQ (filter.getLength(), 20);
    EXPECT_EQ (filter.getResult(), 0x20); // a new length keeps the pose
}

// A swipe counts when it ends, and its end then blocks others that end within 500 ms, so one sweep
// seen as several swipes gives one gesture. Rightward swipes are logged as 40 and leftward ones as
// 30.
TEST_F (LeapHandlerTest, SwipesEndingWithinHalfASecondCountOnce)
{
    // Plays a whole swipe of 100 ms and returns only what its stop frame gave. The 50 ms steps
    // stay well below the 300 ms after which a swipe may be replaced.
    const auto swipeEndingAt = [this] (std::int32_t id, std::int64_t end, Leap::Vector d = {1, 0, 0})
    {
        play (end - 100000, {}, {swipe (id, State::STATE_START, d)});
        play (end - 50000, {}, {swipe (id, State::STATE_UPDATE, d)});
        return play (end, {}, {swipe (id, State::STATE_STOP, d)});
    };

    EXPECT_EQ (swipeEndingAt (1, 1000000), (Lines{"swipe 40"}));
    EXPECT_TRUE (swipeEndingAt (2, 1400000).empty());
    // 600 ms after the blocked swipe and a full second after the counted one. A slight tilt up and
    // back still leaves sideways as the largest part.
    EXPECT_EQ (swipeEndingAt (3, 2000000, {-1, 0.2f, 0.1f}), (Lines{"swipe 30"}));

    // A vertical swipe reports nothing but still blocks the next one.
    EXPECT_TRUE (swipeEndingAt (4, 3000000, {0.1f, 1, 0}).empty());
    EXPECT_TRUE (swipeEndingAt (5, 3400000).empty());
    EXPECT_EQ (swipeEndingAt (6, 4000000), (Lines{"swipe 40"}));

    // Swipes leaning forward are not horizontal.
    EXPECT_TRUE (swipeEndingAt (7, 5000000, {1, 0.2f, 1.2f}).empty());
    EXPECT_TRUE (swipeEndingAt (8, 6000000, {0.3f, 0, 1}).empty());
}

// One swipe is followed at a time. Another may take its place only when the followed one has been
// silent for more than 300 ms; otherwise its frames are ignored to the end, even its stop.
TEST_F (LeapHandlerTest, OnlyTheTrackedSwipeCountsUntilItFallsSilentFor300ms)
{
    const Leap::Vector leftwards{-1, 0, 0};

    // A second swipe starting while the first is fresh is not followed.
    play (1000000, {}, {swipe (1, State::STATE_START)});
    // Silence is counted from the latest news, not from the start: swipe 2 arrives 50 ms after
    // this update and is turned away.
    play (1050000, {}, {swipe (1, State::STATE_UPDATE)});
    play (1100000, {}, {swipe (2, State::STATE_START, leftwards)});
    EXPECT_TRUE (play (1200000, {}, {swipe (2, State::STATE_STOP, leftwards)}).empty());
    EXPECT_EQ (play (1250000, {}, {swipe (1, State::STATE_STOP)}), (Lines{"swipe 40"}));

    // A tracked swipe without news for exactly 300 ms is still followed...
    play (2000000, {}, {swipe (3, State::STATE_START)});
    play (2050000, {}, {swipe (3, State::STATE_UPDATE)});
    // 2350000 - 2050000 is exactly 300000 microseconds, and the limit itself still counts as
    // fresh.
    play (2350000, {}, {swipe (4, State::STATE_START, leftwards)});
    EXPECT_TRUE (play (2355000, {}, {swipe (4, State::STATE_STOP, leftwards)}).empty());
    EXPECT_EQ (play (2360000, {}, {swipe (3, State::STATE_STOP)}), (Lines{"swipe 40"}));

    // ...and gives way once it has been silent for longer.
    play (3000000, {}, {swipe (5, State::STATE_START)});
    play (3050000, {}, {swipe (5, State::STATE_UPDATE)});
    // One microsecond over the limit hands the tracking to swipe 6, so the late stop of swipe 5
    // goes unheard.
    play (3350001, {}, {swipe (6, State::STATE_START, leftwards)});
    EXPECT_TRUE (play (3360000, {}, {swipe (5, State::STATE_STOP)}).empty());
    EXPECT_EQ (play (3370000, {}, {swipe (6, State::STATE_STOP, leftwards)}), (Lines{"swipe 30"}));

    // A stop exactly 500 ms after the last reported swipe is still blocked
    // and keeps the swipe tracked.
    play (3500000, {}, {swipe (7, State::STATE_START)});
    // Swipe 6 was reported at 3370000, so this is exactly 500000 microseconds later. Swipe 7 has
    // been silent for 370 ms by now, but with no rival to replace it, it is still followed, and
    // its repeated stop one microsecond later counts.
    EXPECT_TRUE (play (3870000, {}, {swipe (7, State::STATE_STOP)}).empty());
    EXPECT_EQ (play (3870001, {}, {swipe (7, State::STATE_STOP)}), (Lines{"swipe 40"}));
}

// Bad limits are corrected, not refused, and a range can end up with a span of zero. The value
// calculation then has to answer 0, where a plain division would give infinity or NaN.
TEST_F (LeapHandlerTest, BoundarySettersClampAndAZeroSpanGivesZero)
{
    struct Case
    {
        int hand;
        LeapHandler::Axis axis;
        double minimum, maximum;
        LeapHandler::Range expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The height minimum is held at 100 or more, so 50 to 20 becomes 100 to 100; elsewhere the
    // floor is 0. A maximum below its minimum is raised to it. A NaN minimum reads as 0, and an
    // infinite maximum falls back to the minimum.
    const Case cases[] = {
        {1, LeapHandler::axisY, 50, 20, {100, 100, 0}},   {2, LeapHandler::axisY, 150, 380, {150, 380, 230}},
        {1, LeapHandler::axisX, -10, 300, {0, 300, 300}}, {2, LeapHandler::axisRoll, 1, 0.5, {1, 1, 0}},
        {1, LeapHandler::axisZ, nan, 50, {0, 50, 50}},    {2, LeapHandler::axisPitch, 0.2, inf, {0.2, 0.2, 0}},
    };

    using Setter = void (LeapHandler::*) (double, double);
    // Both tables are indexed by Axis, so their order must match the enum's values. A swapped
    // entry would set one axis and read back another.
    const Setter left[] = {&LeapHandler::setLeftXRange,    &LeapHandler::setLeftYRange,
                           &LeapHandler::setLeftZRange,    &LeapHandler::setLeftPitchRange,
                           &LeapHandler::setLeftRollRange, &LeapHandler::setLeftYawRange};
    const Setter right[] = {&LeapHandler::setRightXRange,    &LeapHandler::setRightYRange,
                            &LeapHandler::setRightZRange,    &LeapHandler::setRightPitchRange,
                            &LeapHandler::setRightRollRange, &LeapHandler::setRightYawRange};

    for (const auto& c : cases)
    {
        (leap.*(c.hand == 1 ? left : right)[c.axis]) (c.minimum, c.maximum);
        const auto r = leap.getRange (c.hand, c.axis);
        EXPECT_EQ (r.minimum, c.expected.minimum) << c.hand << " " << c.axis;
        EXPECT_EQ (r.maximum, c.expected.maximum) << c.hand << " " << c.axis;
        EXPECT_EQ (r.span, c.expected.span) << c.hand << " " << c.axis;
    }

    // Leaves the height with 100 to 100 and the side with 0 to 0.
    leap.setLeftYRange (50, 20);
    leap.setLeftXRange (0, 0);
    HandShape hand;
    hand.palm = {0.0f, 100.0f, 0.0f}; // a zero span is entered only at its minimum
    auto values = valuesOf (play (0, {hand}));
    ASSERT_EQ (values.count (0x311), 1u);
    hand.palm = {-50.0f, 300.0f, 0.0f}; // now far past both zero spans
    values = valuesOf (play (10000, {hand}));
    EXPECT_EQ (values[0x311], 0.0);
    EXPECT_EQ (values[0x211], 0.0);
    EXPECT_EQ (values[0x511], 0.0);
}

// One bad component spoils the whole hand for that frame, so that no NaN gets as far as the
// gesture values. Other hands in the same frame are not affected.
TEST_F (LeapHandlerTest, HandWithNonFiniteValuesIsInvalidForTheFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    HandShape good;
    good.id = 1;
    HandShape bad;
    bad.id = 2;
    bad.palm = {50.0f, nan, 0.0f};
    bad.side = Leap::Hand::sideRight;

    // The bad hand comes first, so the loop over the hands has to carry on past it to reach the
    // good one.
    const auto lines = play (0, {bad, good});
    for (const auto& line : lines)
        EXPECT_EQ (line.find ("nan"), std::string::npos) << line;
    EXPECT_EQ (lines.size(), 10u); // only the good hand

    // The good hand going bad counts as gone for that frame.
    good.direction = {0.0f, inf, -1.0f};
    EXPECT_EQ (play (10000, {good}), (Lines{"p 111 0", "p 121 0", "p 101 0"}));

    // A finite number this time, but far beyond the side limit, so it takes no slot. The lost
    // lines went out with the frame before, which leaves nothing to report.
    HandShape huge;
    huge.id = 3;
    huge.palm = {-1.0e30f, 250.0f, 0.0f};
    leap.setActiveHands (1);
    EXPECT_TRUE (play (20000, {huge}).empty());
}

// A listener is told the current state as soon as it is added and every change after that. Later
// changes go through the list from the newest to the oldest.
TEST_F (LeapHandlerTest, ConnectionChangesReachListenersLastAddedFirst)
{
    struct Recorder : ControllerStateListener
    {
        Recorder (CallLog& l, std::string n) : log (l), name (std::move (n)) {}
        void controllerStateChanged (bool connected) override { log.add (name + (connected ? " on" : " off")); }
        CallLog& log;
        std::string name;
    };

    CallLog states;
    Recorder first (states, "first"), second (states, "second");
    leap.addControllerStateListener (&first);
    leap.addControllerStateListener (&second);
    // Adding again repeats the greeting, but the listener stays registered once: "second on"
    // follows only a single time. The null pointer after it is ignored.
    leap.addControllerStateListener (&second);
    leap.addControllerStateListener (nullptr);
    leap.getController().injectConnection (true);
    leap.getController().injectConnection (false);
    leap.removeControllerStateListener (&second);
    leap.getController().injectConnection (true);

    const Lines expected = {"first off", "second off", "second off", "second on",
                            "first on",  "second off", "first off",  "first on"};
    EXPECT_EQ (states.get(), expected);
    // The handler belongs to the fixture and outlives these local listeners, so none of them may
    // stay registered when the test returns.
    leap.removeControllerStateListener (&first);
}

// Gestures and their settings are sent on connecting, while the background policy is set as soon
// as the handler exists.
TEST_F (LeapHandlerTest, ConnectingConfiguresSwipesAndSavesOnlyWhenBothValuesTake)
{
    auto& controller = leap.getController();
    auto& store = controller.configStore();

    EXPECT_FALSE (controller.isGestureEnabled (Leap::Gesture::TYPE_SWIPE)); // not connected at start-up
    EXPECT_EQ (controller.policyFlags(), Leap::Controller::POLICY_BACKGROUND_FRAMES);

    controller.injectConnection (true);
    float length = 0, velocity = 0;
    EXPECT_TRUE (controller.isGestureEnabled (Leap::Gesture::TYPE_SWIPE));
    EXPECT_TRUE (store.getFloat ("Gesture.Swipe.MinLength", length));
    EXPECT_TRUE (store.getFloat ("Gesture.Swipe.MinVelocity", velocity));
    EXPECT_EQ (length, 50.0f);
    EXPECT_EQ (velocity, 700.0f);
    EXPECT_TRUE (store.isSaved());

    // A separate handler with its own settings, because the first one has already stored both
    // values and could not show that they are missing.
    GestureQueue q;
    LeapHandler failing (&q, nullptr);
    auto& failingStore = failing.getController().configStore();
    // The length is written first. When that fails, the speed is not tried and nothing is saved,
    // so a half-done configuration does not become permanent.
    failingStore.failWritesOf ("Gesture.Swipe.MinLength");
    failing.getController().injectConnection (true);
    EXPECT_FALSE (failingStore.getFloat ("Gesture.Swipe.MinVelocity", velocity));
    EXPECT_FALSE (failingStore.isSaved());
}

// The empty frame is the telling one: without the stop, the missing hand would give its three lost
// lines here.
TEST_F (LeapHandlerTest, StoppedHandlerIgnoresFrames)
{
    HandShape hand;
    play (0, {hand});
    leap.stop();
    EXPECT_TRUE (play (10000, {}).empty());
    EXPECT_TRUE (play (20000, {hand}).empty());
}

// Runs the built-in demonstration through the real handler and checks that it shows what it is
// meant to. Only the presence of each kind counts, not its number or order.
TEST_F (LeapHandlerTest, SyntheticPerformanceShowsBothHandsInBothPosesAndSwipes)
{
    Leap::SyntheticPerformance performance;
    Leap::SourceEvent event;
    std::set<std::string> seen;
    int connects = 0, disconnects = 0;

    // One whole cycle, played as fast as it can go.
    while (performance.next (event) && event.atMicros <= Leap::SyntheticPerformance::cycleMicros)
    {
        // Connection events are just counted and not passed on; the handler takes injected frames
        // without being connected.
        if (event.kind == Leap::SourceEvent::Kind::frame)
        {
            for (const auto& line : play (event.frame))
            {
                // Values are cut off so that "p 111 1" and "p 111 0" fall together. The line with
                // pose digit 0 keeps its value, because the 0 is what marks the hand as gone, and
                // swipes keep their direction.
                const bool poseLessLost = line == "p 101 0" || line == "p 102 0";
                seen.insert (line.rfind ("swipe", 0) == 0 || poseLessLost ? line : line.substr (0, 5));
            }
        }
        else
            (event.kind == Leap::SourceEvent::Kind::connect ? connects : disconnects)++;
    }

    for (const char* expected : {"p 111", "p 121", "p 112", "p 122", "p 511", "p a22", "swipe 30", "swipe 40"})
        EXPECT_EQ (seen.count (expected), 1u) << expected;
    // Both lines are needed: the set holds each text once, so 2 means that either hand was lost at
    // some time.
    EXPECT_EQ (seen.count ("p 101 0") + seen.count ("p 102 0"), 2u);
    EXPECT_EQ (connects, 2);
    EXPECT_EQ (disconnects, 1);
}

// Here the handler gets a real source and the queue a real consumer, each working beside this
// thread. Once stop() returns, no further frame may reach the queue.
TEST (LeapHandlerThreads, NoFrameIsHandledAfterStop)
{
    CallLog log;
    RecordingProcessor recorder (log, "p");
    GestureQueue queue;
    queue.addProcessor (&recorder);
    GestureHandler handler (queue);
    handler.start();

    // No separate start is needed: frames flow once the handler has been built with a source. It
    // is declared last and so destroyed before the gesture handler and the queue.
    LeapHandler leap (&queue, std::make_unique<Leap::SyntheticPerformance>());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    // Waits for proof that frames do flow, as a run without them would pass the check below for
    // nothing. The three seconds only limit a failing run.
    while (log.size() < 20 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    ASSERT_GE (log.size(), 20u);

    // The producer stops before the consumer. Whatever is still queued after both calls was put
    // there before the first one returned.
    leap.stop();
    handler.stop();
    // This thread now drains as the handler would, whatever its timing was:
    // the list in hand, then what the last frame left.
    const auto drain = [&]
    {
        queue.processPending();
        queue.frameDone();
        queue.processPending();
    };
    drain();
    // Taken after the first drain, so leftovers from before the stop are already counted and
    // growth can only come from new frames.
    const auto delivered = log.size();
    // A device thread still running would queue more frames meanwhile.
    std::this_thread::sleep_for (std::chrono::milliseconds (40));
    drain();
    EXPECT_EQ (log.size(), delivered);
}
