/*
 * Checks how recorded frames are read, from text in memory and from paths on disk. The parsing
 * tests look at the events and at the problem kept for a bad line. The path tests go through
 * makeDefaultFrameSource, which falls back to the synthetic performance when a path gives no
 * usable frame, and check its log as well as its choice. They then load the same path directly to
 * measure how much memory the result keeps.
 */
#include "platform/leap/FrameFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace Leap;

namespace
{
// In order: id 7, left side, palm position, direction, palm normal, then 2 fingers, each a type
// followed by three numbers. A frame line puts the hand count before this and the swipe count
// after it.
const char* const goodHand = "7 L -150 250 50 0 0 -1 0 -1 0 2 1 0 0 -1 2 0.1 0 -1";

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp writes the final name over the X's, so the pattern has to be a modifiable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "frames-XXXXXX").string();
        folder = ::mkdtemp (pattern.data());
    }
    ~TemporaryFolder()
    {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    // Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed and
    // closed before its path is returned.
    std::string file (const std::string& name, const std::string& contents) const
    {
        const auto path = at (name);
        std::ofstream (path, std::ios::binary) << contents;
        return path;
    }

    // Only builds the path; nothing is created, which the missing-file and pipe cases rely on.
    std::string at (const std::string& name) const { return (folder / name).string(); }

private:
    std::filesystem::path folder;
};

// What a loaded file holds on to: its events, their hands and swipes, and the
// kept problems.
std::size_t keptBytes (const FrameFile& file)
{
    // Counts capacity, not size, so memory reserved but unused is included.
    std::size_t bytes = file.getEvents().capacity() * sizeof (SourceEvent) +
                        file.getProblems().capacity() * sizeof (FrameFile::Problem);
    for (const auto& event : file.getEvents())
        bytes += (std::size_t)event.frame.hands().count() * sizeof (Hand) +
                 (std::size_t)event.frame.gestures().count() * sizeof (Gesture);
    for (const auto& problem : file.getProblems())
        bytes += problem.reason.capacity();
    return bytes;
}

// A newline at the very end adds no empty last line, so the result can be counted as log lines.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}
} // namespace

TEST (FrameFile, ReadsEveryEventKindWithTimesFromTheFirstEvent)
{
    // Ten lines give five events, since the comments and the blank line give none. After the hand,
    // "1 3 stop -1 0 0" is one swipe with id 3, its state and its direction.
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
    // Event times count from the first event at 1000, so 1000 becomes 0, 2000 becomes 1000 and
    // 9000 becomes 8000. The frame's own timestamp keeps the recorded value.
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

    // An "invalid" line is still an event of the frame kind, but carries a frame that is not
    // valid.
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
        std::string reason;
    };
    const std::string hand = goodHand;
    // Each line breaks one rule, often just past its limit: 2147483648 is one more than a 32-bit
    // signed id can hold, and finger type 5 follows the last type, 4. The later rows also fix how
    // bad text is quoted: unprintable bytes as \x and two digits, a backslash doubled, and long
    // text cut after 32 characters with "..." added.
    const Case cases[] = {
        {"jump 1500", "unknown event 'jump'"},
        {"x", "unknown event 'x'"},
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
        {"frame " + std::to_string (FrameFile::maxTime + 1) + " 0 0", "bad time"},
        {"frame 9300000000000000 0 0", "bad time"},
        {"frame 99999999999999999999 0 0", "bad time"},
        {"frame 1500 1 7 \x01\xff\\ 0 250 50 0 0 -1 0 -1 0 0 0", "bad hand side '\\x01\\xff\\\\'"},
        {"frame 1500 0 0 " + std::string (100, 'y'), "unexpected text"},
        {"frame 1500 1 7 L " + std::string (100, '9') + " 250 50 0 0 -1 0 -1 0 0 0",
         "bad palm position '" + std::string (32, '9') + "...'"},
    };

    for (const auto& c : cases)
    {
        // Some lines hold control bytes or thousands of characters, so the trace shows them in
        // printable form.
        SCOPED_TRACE (printableText (c.line, 200));
        const auto file = FrameFile::parseText ("frame 1000 0 0\n" + c.line + "\nframe 2000 0 0\n");
        ASSERT_EQ (file.getProblems().size(), 1u) << c.line;
        EXPECT_EQ (file.getProblems()[0].line, 2) << c.line;
        // Only part of the reason has to match, as the message may also quote the offending text.
        EXPECT_NE (file.getProblems()[0].reason.find (c.reason), std::string::npos)
            << c.line << ": " << file.getProblems()[0].reason;
        ASSERT_EQ (file.getEvents().size(), 2u) << c.line;
        EXPECT_EQ (file.getEvents()[1].frame.timestamp(), 2000) << c.line;
    }
}

TEST (FrameFile, LatestTimeStillFitsTheDeviceClock)
{
    // Starting at 0 makes the second event's offset the whole of maxTime, the largest a file can
    // ask for.
    const auto file = FrameFile::parseText ("frame 0 0 0\nframe " + std::to_string (FrameFile::maxTime) + " 0 0\n");
    ASSERT_TRUE (file.getProblems().empty());
    ASSERT_EQ (file.getEvents().size(), 2u);
    const auto latest = std::chrono::microseconds (file.getEvents()[1].atMicros);
    const auto now = std::chrono::steady_clock::now();
    // Playing at an offset from now means adding the two, so the sum must stay within the clock's
    // range. Comparing in microseconds keeps the sum itself from overflowing here.
    EXPECT_LT (std::chrono::duration_cast<std::chrono::microseconds> (now.time_since_epoch()) + latest,
               std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::duration::max()));
}

// Whatever the path holds, start-up reports at most the first problems and a
// count, keeps little, and plays what it can or the synthetic performance.
TEST (FrameFile, AnyInputIsReadWithBoundedReportAndMemory)
{
    // 63 MiB, just under the 64 MiB (67108864 bytes) a file may have, so these inputs are really
    // parsed and not refused for their size.
    constexpr std::size_t almostTheLimit = 63u * 1024 * 1024;
    struct Case
    {
        const char* name;
        std::function<std::string (const TemporaryFolder&)> make;
        const char* plays;
        std::string says;
        std::size_t problemLines;
    };
    // In each row, "plays" is how the chosen source's description must begin, "says" is text the
    // log must contain, and "problemLines" is the exact number of skipped lines reported.
    const Case cases[] = {
        {"manyBadLines",
         [=] (const TemporaryFolder& t)
         {
             // Two bytes a line make 33030144 bad lines, of which only 20 may be shown.
             std::string text;
             text.reserve (almostTheLimit);
             while (text.size() < almostTheLimit)
                 text += "x\n";
             return t.file ("x.frames", text);
         },
         "synthetic", std::to_string (almostTheLimit / 2) + " lines skipped in all, the first 20 shown", 20},
        {"oneEndlessLine",
         [=] (const TemporaryFolder& t) { return t.file ("x.frames", std::string (almostTheLimit, 'x')); }, "synthetic",
         "1: skipped: line too long", 1},
        {"overTheLimitWithoutSayingSoUpFront",
         [] (const TemporaryFolder& t)
         {
             const auto path = t.file ("sparse.frames", "");
             // Extends the empty file to one byte over the limit without writing any data.
             std::filesystem::resize_file (path, FrameFile::maxFileBytes + 1);
             return path;
         },
         "synthetic", "is larger than 67108864 bytes", 0},
        {"endlessDevice", [] (const TemporaryFolder&) { return std::string ("/dev/zero"); }, "synthetic",
         "/dev/zero is not a regular file", 0},
        {"pipeWithoutWriter",
         [] (const TemporaryFolder& t)
         {
             const auto path = t.at ("pipe.frames");
             // Opening a pipe for reading normally blocks until a writer appears, and none ever
             // does, so start-up has to refuse it without waiting.
             EXPECT_EQ (::mkfifo (path.c_str(), 0600), 0);
             return path;
         },
         "synthetic", "is not a regular file", 0},
        {"directory",
         [] (const TemporaryFolder& t)
         {
             const auto path = t.at ("folder.frames");
             std::filesystem::create_directory (path);
             return path;
         },
         "synthetic", "is a directory", 0},
        {"missing", [] (const TemporaryFolder& t) { return t.at ("none.frames"); }, "synthetic", "cannot open", 0},
        {"empty", [] (const TemporaryFolder& t) { return t.file ("empty.frames", ""); }, "synthetic",
         "holds no valid frame", 0},
        {"noValidFrame", [] (const TemporaryFolder& t) { return t.file ("c.frames", "connect 0\ninvalid 10\n"); },
         "synthetic", "holds no valid frame", 0},
        {"controlBytesAmongFrames",
         [] (const TemporaryFolder& t)
         {
             // The text contains a zero byte. Taking the length from sizeof, less the terminator,
             // keeps it; building the string from the pointer alone would stop there.
             static const char text[] = "frame 1000 0 0\n\x01\xff\x1b[2J\0 5\nframe 2000 0 0\n";
             return t.file ("b.frames", std::string (text, sizeof (text) - 1));
         },
         "recorded", "2: skipped: unknown event '\\x01\\xff\\x1b[2J\\x00'", 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new folder for each case, declared before the source so that it is removed only after
        // the source is gone.
        const TemporaryFolder folder;
        const auto path = c.make (folder);

        std::ostringstream log;
        const auto source = makeDefaultFrameSource (path, &log);
        ASSERT_NE (source, nullptr);
        // rfind from position 0 can match only at the start, so this asks whether the description
        // begins with the expected word.
        EXPECT_EQ (source->describe().rfind (c.plays, 0), 0u) << source->describe();

        const auto text = log.str();
        EXPECT_NE (text.find (c.says), std::string::npos) << text.substr (0, 2000);
        const auto lines = linesOf (text);
        // Allows the kept problems and two further lines, such as the total, however many lines
        // were bad.
        EXPECT_LE (lines.size(), FrameFile::maxKeptProblems + 2);
        EXPECT_EQ ((std::size_t)std::count_if (lines.begin(), lines.end(),
                                               [] (const std::string& l)
                                               { return l.find (": skipped: ") != std::string::npos; }),
                   c.problemLines);
        // Only newlines and printable ASCII may reach the log, so control bytes in a file cannot
        // act on the terminal that shows it.
        EXPECT_TRUE (
            std::all_of (text.begin(), text.end(), [] (char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7f); }));

        FrameFile file;
        std::string error;
        // Paths that fail to load are not measured. For the rest, what is kept must stay under 64
        // KiB, even for an input of 63 MiB.
        if (FrameFile::load (path, file, error))
        {
            EXPECT_LT (keptBytes (file), 64u * 1024);
        }
    }
}

TEST (FrameFile, MissingFileIsAnErrorNotAnEmptyRecording)
{
    FrameFile file;
    std::string error;
    // Failure shows in both the return value and the error text, so a caller can tell a missing
    // file from one without events.
    EXPECT_FALSE (FrameFile::load ("/nonexistent/recording.frames", file, error));
    EXPECT_NE (error.find ("cannot open"), std::string::npos);
}
