/*
 * Checks what each kind of gesture sends to a processor and to a display. The recording doubles
 * turn the calls into text lines, so both the values and their order are compared at once.
 * Processors receive ids with the openness included, while display cells are looked up without it
 * and get the openness as a separate argument. A swipe uses neither route and reports through an
 * application hook instead.
 */
#include "engine/AccessPoints.h"
#include "engine/HandDirectionGesture.h"
#include "engine/HandLostGesture.h"
#include "engine/HandMovementGesture.h"
#include "engine/HandPositionGesture.h"
#include "engine/HandSeenGesture.h"
#include "engine/SwipeGesture.h"
#include "tests/engine/GestureTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vimo;
using namespace vimo::test;
using Lines = std::vector<std::string>;

namespace
{
struct ProcessCase
{
    const char* what;
    // Returns a new object that the caller owns; the loop below puts it into a unique_ptr.
    std::function<Gesture*()> make;
    Lines expected;
};

Lines processed (const Gesture& g)
{
    CallLog log;
    RecordingProcessor p (log, "p");
    EXPECT_TRUE (g.process (p));
    return log.get();
}
} // namespace

TEST (GestureObjects, EachKindProducesItsIdsAndValuesInOrder)
{
    // An id joins type, openness and hand, so a closed left hand position gives 221, 321 and 421
    // for its three axes. A lost hand without a pose leaves the openness digit at 0, hence 102.
    const ProcessCase cases[] = {
        {"seen", [] { return new HandSeenGesture (1, 0x10); }, {"p 111 1"}},
        {"lost", [] { return new HandLostGesture (2, 0x20); }, {"p 122 0"}},
        {"lost without pose", [] { return new HandLostGesture (2, 0); }, {"p 102 0"}},
        {"position",
         [] { return new HandPositionGesture (1, 0x20, 0.5, 0.25, -1); },
         {"p 221 0.5", "p 321 0.25", "p 421 -1"}},
        {"movement", [] { return new HandMovementGesture (2, 0x10, 1, 2, 3); }, {"p 512 1", "p 612 2", "p 712 3"}},
        {"direction",
         [] { return new HandDirectionGesture (2, 0x20, -0.1, 0.2, 1.5); },
         {"p 822 -0.1", "p 922 0.2", "p a22 1.5"}},
        {"swipe", [] { return new SwipeGesture (SwipeGesture::left); }, {}},
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<Gesture> g (c.make());
        EXPECT_EQ (processed (*g), c.expected) << c.what;
    }
}

TEST (GestureObjects, HandLostClearsAllTenCellsOfItsHand)
{
    CallLog log;
    RecordingDisplay display (log);
    HandLostGesture (2, 0).display (display);

    // The pose is set once per group of cells: presence, position, movement and direction. That
    // makes four pose lines around ten cells, and the order matters because whole logs are
    // compared.
    const Lines expected = {
        "pose 2 0",       "cell 102 2 0 0", "pose 2 0",       "cell 202 2 0 0", "cell 302 2 0 0",
        "cell 402 2 0 0", "pose 2 0",       "cell 502 2 0 0", "cell 602 2 0 0", "cell 702 2 0 0",
        "pose 2 0",       "cell 802 2 0 0", "cell 902 2 0 0", "cell a02 2 0 0",
    };
    EXPECT_EQ (log.get(), expected);
}

TEST (GestureObjects, DisplayStepUsesCellsWithoutOpennessAndSetsPoseFirst)
{
    CallLog log;
    RecordingDisplay display (log);
    HandSeenGesture (1, 0x20).display (display);
    HandPositionGesture (1, 0x20, 0.5, 0.25, -1).display (display);

    const Lines expected = {"pose 1 20",         "cell 101 1 20 1",    "pose 1 20",
                            "cell 201 1 20 0.5", "cell 301 1 20 0.25", "cell 401 1 20 -1"};
    EXPECT_EQ (log.get(), expected);
}

TEST (GestureObjects, DisplayWithoutCellsOnlySetsThePose)
{
    CallLog log;
    RecordingDisplay display (log, false);
    HandSeenGesture (1, 0x10).display (display);
    HandLostGesture (1, 0x10).display (display);
    HandDirectionGesture (1, 0x10, 1, 2, 3).display (display);

    // One pose from the seen gesture, four from the lost one and one from the direction make six.
    // The missing cells must be skipped without dropping the pose calls.
    EXPECT_EQ (log.get(), Lines (6, "pose 1 10"));
}

TEST (GestureObjects, SwipeTellsTheApplicationAndLeavesTheDisplayAlone)
{
    int direction = 0;
    AccessPoints::setSwipeHook ([&direction] (int d) { direction = d; });

    CallLog log;
    RecordingDisplay display (log);
    SwipeGesture (SwipeGesture::right).display (display);

    // The hook refers to a local variable, so it is removed before the test ends.
    AccessPoints::reset();
    EXPECT_EQ (direction, 0x40);
    EXPECT_TRUE (log.get().empty());
}
