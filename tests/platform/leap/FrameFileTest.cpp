#include "platform/leap/FrameFile.h"

#include <gtest/gtest.h>

using namespace Leap;

namespace
{
const char* const goodHand = "7 L -150 250 50 0 0 -1 0 -1 0 2 1 0 0 -1 2 0.1 0 -1";
} // namespace

TEST (FrameFile, ReadsEveryEventKindWithTimesFromTheFirstEvent)
{
    const auto file = FrameFile::parseText (std::string ("# a recording\n"
                                                         "connect 1000\n"
                                                         "\n"
                                                         "frame 1000 1 ") +
                                            goodHand +
                                            " 1 3 stop -1 0 0\n"
                                            "   # indented comment\n"
                                            "invalid 2000\n"
                                            "frame 2000 0 0\n"
                                            "disconnect 9000\n");

    EXPECT_TRUE (file.getProblems().empty());
    const auto& events = file.getEvents();
    ASSERT_EQ (events.size(), 5u);

    EXPECT_EQ (events[0].kind, SourceEvent::Kind::connect);
    EXPECT_EQ (events[0].atMicros, 0);

    const auto& frame = events[1].frame;
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (frame.timestamp(), 1000);
    ASSERT_EQ (frame.hands().count(), 1);
    const auto hand = frame.hands()[0];
    EXPECT_EQ (hand.id(), 7);
    EXPECT_TRUE (hand.isLeft());
    EXPECT_EQ (hand.palmPosition(), Vector (-150, 250, 50));
    EXPECT_EQ (hand.direction(), Vector (0, 0, -1));
    EXPECT_EQ (hand.palmNormal(), Vector (0, -1, 0));
    ASSERT_EQ (hand.fingers().extended().count(), 2);
    EXPECT_EQ (hand.fingers()[1].type(), Finger::TYPE_MIDDLE);
    ASSERT_EQ (frame.gestures().count(), 1);
    EXPECT_EQ (frame.gestures()[0].id(), 3);
    EXPECT_EQ (frame.gestures()[0].state(), Gesture::STATE_STOP);

    EXPECT_FALSE (events[2].frame.isValid());
    EXPECT_EQ (events[2].kind, SourceEvent::Kind::frame);
    EXPECT_EQ (events[3].atMicros, 1000);
    EXPECT_EQ (events[4].kind, SourceEvent::Kind::disconnect);
    EXPECT_EQ (events[4].atMicros, 8000);
}

TEST (FrameFile, BadLineIsReportedWithItsNumberAndSkipped)
{
    struct Case
    {
        std::string line;
        const char* reason;
    };
    const std::string hand = goodHand;
    const Case cases[] = {
        {"jump 1500", "unknown event"},
        {"frame", "missing time"},
        {"frame -1 0 0", "bad time"},
        {"frame 500 0 0", "time goes backwards"},
        {"frame 1500x 0 0", "bad time"},
        {"frame 1500 1 7 L nan 250 50 0 0 -1 0 -1 0 0 0", "bad palm position"},
        {"frame 1500 1 7 L inf 250 50 0 0 -1 0 -1 0 0 0", "bad palm position"},
        {"frame 1500 1 7 L 1e6 250 50 0 0 -1 0 -1 0 0 0", "bad palm position"},
        {"frame 1500 1 7 L 0 250 50 0 0 -1 0 -1", "missing palm normal"},
        {"frame 1500 1 7 L 0 250 50 0 0 -1 0 -1 0 0", "missing swipe count"},
        {"frame 1500 5 0", "bad hand count"},
        {"frame 1500 1 7 L 0 250 50 0 0 -1 0 -1 0 6 0", "bad finger count"},
        {"frame 1500 1 7 L 0 250 50 0 0 -1 0 -1 0 1 5 0 0 -1 0", "bad finger type"},
        {"frame 1500 1 7 X 0 250 50 0 0 -1 0 -1 0 0 0", "bad hand side"},
        {"frame 1500 1 2147483648 L 0 250 50 0 0 -1 0 -1 0 0 0", "bad hand id"},
        {"frame 1500 0 1 3 sideways 1 0 0", "bad swipe state"},
        {"frame 1500 0 5", "bad swipe count"},
        {"frame 1500 0 1 3 stop 1 0", "missing swipe direction"},
        {"frame 1500 1 " + hand + " 0 extra", "unexpected text"},
        {"connect 1500 1", "unexpected text"},
        {"frame 1500 0 0 " + std::string (5000, ' '), "line too long"},
    };

    for (const auto& c : cases)
    {
        const auto file = FrameFile::parseText ("frame 1000 0 0\n" + c.line + "\nframe 2000 0 0\n");
        ASSERT_EQ (file.getProblems().size(), 1u) << c.line;
        EXPECT_EQ (file.getProblems()[0].line, 2) << c.line;
        EXPECT_NE (file.getProblems()[0].reason.find (c.reason), std::string::npos)
            << c.line << ": " << file.getProblems()[0].reason;
        ASSERT_EQ (file.getEvents().size(), 2u) << c.line;
        EXPECT_EQ (file.getEvents()[1].frame.timestamp(), 2000) << c.line;
    }
}

TEST (FrameFile, MissingFileIsAnErrorNotAnEmptyRecording)
{
    FrameFile file;
    std::string error;
    EXPECT_FALSE (FrameFile::load ("/nonexistent/recording.frames", file, error));
    EXPECT_NE (error.find ("cannot open"), std::string::npos);
}
