/*
 * Replays a recorded sequence of frames and connection changes through a LeapHandler and compares
 * every resulting line with a stored golden file. Gestures, swipes and connection states go into
 * one log, so their order relative to each other is compared too. The queue is drained after each
 * event on the test's own thread, which makes the outcome repeatable. With the environment
 * variable set, the golden file is rewritten from the current result first.
 */
#include "engine/AccessPoints.h"
#include "engine/ControllerStateListener.h"
#include "engine/GestureQueue.h"
#include "engine/LeapHandler.h"
#include "tests/engine/GestureTestDoubles.h"

#include "platform/leap/FrameFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace vimo;
using namespace vimo::test;

namespace
{
// Gives the queue a display that has no cells and ignores openness, since only the log is
// compared.
class QuietDisplay : public GestureDisplay
{
public:
    GestureCell* getRenderer (GestureId) override { return nullptr; }
    void setHandOpenness (int, int) override {}
};

struct StateLog : ControllerStateListener
{
    explicit StateLog (CallLog& l) : log (l) {}
    void controllerStateChanged (bool connected) override { log.add (connected ? "state on" : "state off"); }
    CallLog& log;
};

// A file that can't be opened gives an empty list, so a missing golden file shows up as a failed
// comparison.
std::vector<std::string> readLines (const std::string& path)
{
    std::ifstream in (path);
    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}
} // namespace

// Set VIMO_WRITE_GOLDEN=1 to rewrite the expected stream after a deliberate change.
TEST (LeapRecordedFile, ReplaysToTheRecordedGestureStream)
{
    // The macro must be a string literal, because it is joined to the next one at compile time.
    const std::string folder = VIMO_TEST_DATA_DIR "/leap/";
    Leap::FrameFile file;
    std::string error;
    ASSERT_TRUE (Leap::FrameFile::load (folder + "two-hands.frames", file, error)) << error;
    ASSERT_EQ (file.getProblems().size(), 1u);
    EXPECT_EQ (file.getProblems()[0].line, 9); // the frame with a NaN palm is skipped

    CallLog log;
    RecordingProcessor recorder (log, "p");
    QuietDisplay display;
    GestureQueue queue;
    queue.addProcessor (&recorder);
    queue.setDisplay (&display);
    queue.processPending();
    AccessPoints::setSwipeHook ([&log] (int d) { log.add ("swipe " + hexId ((GestureId)d)); });

    StateLog states (log);
    {
        LeapHandler leap (&queue, nullptr);
        // Being added reports the current state at once, so a state line comes before any event
        // from the file.
        leap.addControllerStateListener (&states);

        for (const auto& event : file.getEvents())
        {
            if (event.kind == Leap::SourceEvent::Kind::frame)
                leap.getController().injectFrame (event.frame);
            else
                leap.getController().injectConnection (event.kind == Leap::SourceEvent::Kind::connect);
            // State changes are logged immediately but gestures only here. Draining once at the
            // end would move all the state lines ahead of the gestures.
            queue.processPending();
        }
        leap.removeControllerStateListener (&states);
    }
    AccessPoints::reset();

    const auto actual = log.get();
    const auto goldenPath = folder + "two-hands.gestures";
    // Being set is enough: "0" or an empty value rewrites the file too. The stream closes at the
    // end of this block, so the comparison reads the finished file and passes in such a run.
    if (std::getenv ("VIMO_WRITE_GOLDEN") != nullptr)
    {
        std::ofstream out (goldenPath);
        for (const auto& line : actual)
            out << line << "\n";
    }
    EXPECT_EQ (actual, readLines (goldenPath));
}
