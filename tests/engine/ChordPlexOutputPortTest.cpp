/*
 * Feeds gesture values into ChordPlexOutputPort and checks what it offers to a scripted network,
 * what its listeners hear and what ends up in the document. The fixture owns the document, the
 * queue and the port, and supplies the clock, so ramps move only when a test calls tick(). The
 * scripted network records each offer and answers with a chosen code; through the Events pointer
 * it got in publish(), tests also play the peer. A table of streams covers the value rules, and
 * single tests cover learning, restoring, closing, locking and running without a network.
 */
#include "engine/ChordPlexOutputPort.h"
#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace vimo;
using Sent = std::vector<std::pair<GestureId, unsigned>>;

// leftOpenX and leftClosedX differ only in the openness bits: the same movement of the same hand
// in two poses, called twins in the stream cases.
constexpr GestureId leftOpenX = handLeft | opennessOpen | gesturePositionX;
constexpr GestureId leftClosedX = handLeft | opennessClosed | gesturePositionX;
constexpr GestureId leftOpenY = handLeft | opennessOpen | gesturePositionY;
constexpr GestureId leftOpenZ = handLeft | opennessOpen | gesturePositionZ;
constexpr GestureId rightOpenX = handRight | opennessOpen | gesturePositionX;
constexpr GestureId leftPresence = handLeft | opennessOpen | gesturePresence;

// The stack as a script: answers every send with the code it is given,
// records what reaches it and reports removals back as the stack does.
class ScriptedNetwork : public ChordPlexNetwork
{
public:
    // Keeps the Events pointer so that tests can call back as the stack would, and returns false
    // when a test wants the port to find no usable network.
    bool publish (Events& e) override
    {
        events = &e;
        return publishes;
    }
    void shutdown() override { ++shutdowns; }

    std::uint32_t sendValue (GestureId id, std::uint16_t value) override
    {
        if (duringSend)
            duringSend();
        const std::lock_guard<std::mutex> lock (mutex);
        // Refused values are recorded too: offered lists attempts, not successes.
        offered.emplace_back (id, value);
        return answer;
    }

    std::uint32_t learn (GestureId id) override
    {
        learns.push_back (id);
        return 0;
    }
    void stopLearn() override { ++stopLearns; }
    bool isLearning() override { return ! learns.empty(); }

    ChordPlexDestination getDestination (GestureId id) override { return destinations[id]; }
    void addDestination (GestureId id, const ChordPlexDestination& d) override
    {
        destinations[id] = d;
        added.push_back (id);
    }
    void removeAllDestinations (GestureId id) override
    {
        // The entry is emptied before the report, and the report is made inside this call, so the
        // port is entered again while it is still calling and already finds no destination here.
        const auto gone = std::exchange (destinations[id], {});
        if (! gone.isEmpty())
            events->destinationChanged (id, gone, 1);
    }
    ChordPlexAssignment getAssignment (GestureId id) override { return assignments[id]; }
    void assign (GestureId id, const ChordPlexAssignment& a) override
    {
        assignments[id] = a;
        assigned.push_back (id);
    }
    void resetAssignment (GestureId id) override
    {
        assignments[id] = {};
        resets.push_back (id);
    }

    Sent takeOffered()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (offered, {});
    }

    bool publishes = true;
    std::atomic<std::uint32_t> answer{0};
    std::function<void()> duringSend;
    Events* events = nullptr;
    int shutdowns = 0, stopLearns = 0;
    std::vector<GestureId> learns, added, assigned, resets;
    std::map<GestureId, ChordPlexDestination> destinations;
    std::map<GestureId, ChordPlexAssignment> assignments;

private:
    std::mutex mutex;
    Sent offered;
};

class RecordingListener : public ChordPlexOutputListener
{
public:
    // The tag is added to each value, so two listeners can share one log and still be told apart:
    // 32767 from a listener with tag 100000 is logged as 132767.
    explicit RecordingListener (Sent& log, unsigned tag = 0) : heard (log), tag (tag) {}
    void handleChordPlexOutput (GestureId id, unsigned value) override { heard.emplace_back (id, value + tag); }
    Sent& heard;
    unsigned tag;
};

// Splits the id back into hand, openness and type so that the configuration belongs to exactly
// that gesture. A rest of 50 means half the range, 32767 of 65535.
GestureConfig chordPlexConfig (GestureId id, int rest = 0)
{
    GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
    c.channel = GestureConfig::chordPlexChannel;
    c.rest = rest;
    return c;
}

const ChordPlexDestination peerInput (0x4D41, 3, 0, 0, 7);
const ChordPlexAssignment peerParameter (1, 42, 0, 0, 0, 0xFFFF);

class ChordPlexPort : public ::testing::Test
{
protected:
    // The document and the queue are in place before the port is built. The factory refers to the
    // local owned, so it has to run before this constructor returns. Afterwards network points to
    // an object the port owns and must not be used once the port is gone.
    ChordPlexPort()
    {
        AccessPoints::reset();
        AccessPoints::setDocument (&document);
        AccessPoints::setGestureQueue (&queue);
        auto owned = std::make_unique<ScriptedNetwork>();
        network = owned.get();
        port = std::make_unique<ChordPlexOutputPort> ([&owned] { return std::move (owned); });
        impl().stop(); // the tests step the ramps themselves
        impl().setClock ([this] { return time; });
        port->addListener (&listener);
        queue.addProcessor (port.get());
    }

    ~ChordPlexPort() override
    {
        // The port goes first, while the document, the queue and the listener it was given still
        // exist and can still be reached.
        port.reset();
        AccessPoints::reset();
    }

    ChordPlexOutputPort::impl_t& impl() { return port->getImpl(); }

    // Activates the configurations and forgets what that sent.
    void activate (const std::vector<GestureConfig>& configs)
    {
        for (const auto& c : configs)
            document.gestureConfigChanged (c);
        // Computed only after the document holds all the configurations. Activation may offer a
        // rest value for a gesture that goes into learn, which would otherwise stand at the head
        // of a test's expected list.
        impl().activeGesturesChanged (&document, document.computeActiveGestures());
        network->takeOffered();
        heard.clear();
    }

    VimoDocument document;
    GestureQueue queue;
    Sent heard;
    RecordingListener listener{heard};
    ScriptedNetwork* network = nullptr;
    std::unique_ptr<ChordPlexOutputPort> port;
    std::int64_t time = 1000;
};

//==============================================================================
// Scripted gesture streams: what the stack is offered for each.
struct Step
{
    GestureId id;
    double x;
    std::uint32_t answer = 0;   // what the stack answers the sends of this step
    std::int64_t advanceMs = 0; // then the clock moves and the ramps tick; id 0: only that
};

struct StreamCase
{
    const char* name;
    std::vector<GestureConfig> configs;
    // 0 passes values on directly; with 3 each later value moves the output a quarter of the way
    // to the target.
    int smoothing;
    std::vector<Step> steps;
    Sent offered;
};

// Edits a copy, so one expression in the table can make a configuration. The lambdas passed in
// must capture nothing, since they are converted to a plain function pointer.
GestureConfig with (GestureConfig c, void (*edit) (GestureConfig&))
{
    edit (c);
    return c;
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// Values map to 0..65535 and are cut, not rounded: 0.5 gives 32767, and 0.25 and 0.250001 both
// give 16383. In the disabled-pose row the enabled twin's invert turns -0.5 into 0.5, so 32767
// goes out under the twin's id. With decay 30, the tick at 15 ms gives 13399, well below the 32767
// of a straight line, and the one at 31 ms is past the end and gives 0. Answers 30 and 31 leave a
// value to be offered again, while 13, 17 and 21 settle it.
const StreamCase streamCases[] = {
    {"firstValueIsSentUnsmoothedThenSmoothed",
     {chordPlexConfig (leftOpenX)},
     3,
     {{leftOpenX, 0.5}, {leftOpenX, 1.0}},
     {{leftOpenX, 32767}, {leftOpenX, 40959}}}, // 32767 + (65535 - 32767) / 4, rounded
    {"equalValuesAreOfferedOnce",
     {chordPlexConfig (leftOpenX)},
     0,
     {{leftOpenX, 0.25}, {leftOpenX, 0.25}, {leftOpenX, 0.250001}},
     {{leftOpenX, 16383}}},
    {"aLostLeftHandRampsOnlyTheLeftHandsOutputsToRest",
     {with (chordPlexConfig (leftOpenX), [] (GestureConfig& c) { c.decay = 30; }), chordPlexConfig (rightOpenX)},
     0,
     // The ramp starts where the output is, so its first step repeats it and is dropped.
     {{rightOpenX, 1.0}, {leftOpenX, 1.0}, {leftPresence, 0.0, 0, 15}, {0, 0.0, 0, 16}},
     {{rightOpenX, 65535}, {leftOpenX, 65535}, {leftOpenX, 13399}, {leftOpenX, 0}}},
    {"aDisabledPoseSendsOnItsEnabledTwinsOutput",
     {with (chordPlexConfig (leftOpenX), [] (GestureConfig& c) { c.enabled = false; }),
      with (chordPlexConfig (leftClosedX), [] (GestureConfig& c) { c.invert = true; })},
     0,
     {{leftOpenX, -0.5}},
     {{leftClosedX, 32767}}},
    {"twoDisabledPosesSendNothing",
     {with (chordPlexConfig (leftOpenX), [] (GestureConfig& c) { c.enabled = false; }),
      with (chordPlexConfig (leftClosedX), [] (GestureConfig& c) { c.enabled = false; })},
     0,
     {{leftOpenX, 0.5}, {leftClosedX, 0.5}},
     {}},
    {"aLinkedPoseReturnsItsTwinToRest",
     {with (chordPlexConfig (leftOpenX), [] (GestureConfig& c) { c.linked = 1; }), chordPlexConfig (leftClosedX, 50)},
     0,
     {{leftClosedX, 1.0}, {leftOpenX, 0.5}},
     {{leftClosedX, 65535}, {leftClosedX, 32767}, {leftOpenX, 32767}}},
    {"restNoneAndLatchSendNothingWhenTheHandIsLost",
     {chordPlexConfig (leftOpenX, GestureConfig::markerStartOrLast),
      with (chordPlexConfig (leftOpenY), [] (GestureConfig& c) { c.latch = true; })},
     0,
     {{leftOpenX, 0.5}, {leftPresence, 0.0}, {leftOpenX, 0.5}},
     {{leftOpenX, 32767}, {leftOpenX, 32767}}}, // the next attack forgets the last value
    {"restFiftyIsHalfTheRangeTruncated",
     {chordPlexConfig (leftOpenX, 50)},
     0,
     {{leftOpenX, 1.0}, {leftPresence, 0.0}},
     {{leftOpenX, 65535}, {leftOpenX, 32767}}},
    {"notANumberIsDroppedAndOutOfRangeIsClampedBeforeConversion",
     {with (chordPlexConfig (leftOpenX), [] (GestureConfig& c) { c.scale = 1.0e300; })},
     0,
     {{leftOpenX, nan}, {leftOpenX, 0.5}, {leftOpenX, nan}, {leftOpenX, -1.0e300}},
     {{leftOpenX, 65535}, {leftOpenX, 0}}},
    {"aRefusedValueIsOfferedAgainUntilTheStackTakesIt",
     {chordPlexConfig (leftOpenX)},
     0,
     {{leftOpenX, 0.5, 30}, {leftOpenX, 0.5, 31}, {leftOpenX, 0.5, 0}, {leftOpenX, 0.5}},
     {{leftOpenX, 32767}, {leftOpenX, 32767}, {leftOpenX, 32767}}},
    {"valuesWithNowhereToGoCountAsSent",
     {chordPlexConfig (leftOpenX), chordPlexConfig (leftOpenY), chordPlexConfig (leftOpenZ)},
     0,
     {{leftOpenX, 0.5, 17},
      {leftOpenX, 0.5},
      {leftOpenY, 0.5, 21},
      {leftOpenY, 0.5},
      {leftOpenZ, 0.5, 13},
      {leftOpenZ, 0.5}},
     {{leftOpenX, 32767}, {leftOpenY, 32767}, {leftOpenZ, 32767}}},
    {"aRefusedRampStepIsOfferedWithTheNextStep",
     {with (chordPlexConfig (leftOpenX), [] (GestureConfig& c) { c.decay = 30; })},
     0,
     {{leftOpenX, 1.0}, {leftPresence, 0.0, 30, 15}, {0, 0.0, 0, 16}},
     {{leftOpenX, 65535}, {leftOpenX, 13399}, {leftOpenX, 0}}},
};

class ChordPlexStreams : public ChordPlexPort, public ::testing::WithParamInterface<StreamCase>
{
};

TEST_P (ChordPlexStreams, offerTheStackWhatTheRulesSay)
{
    const auto& c = GetParam();
    document.setSmoothing (c.smoothing);
    activate (c.configs);
    for (const auto& config : c.configs)
        document.setChordPlexAssignment (config.getGestureId(), peerParameter); // nothing to learn

    for (const auto& step : c.steps)
    {
        network->answer = step.answer;
        if (step.id != 0)
            port->processGesture (step.id, step.x);
        if (step.advanceMs > 0)
        {
            time += step.advanceMs;
            // The step's answer still applies here: in the refused ramp step 13399 is turned down,
            // and the next tick offers 0, the newer value, instead of repeating 13399.
            impl().tick();
        }
        network->answer = 0;
    }
    EXPECT_EQ (network->takeOffered(), c.offered);
}

// The row's name becomes part of the test's name, so names have to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P (Streams, ChordPlexStreams, ::testing::ValuesIn (streamCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (ChordPlexPort, listenersHearOnlyWhatTheStackTookNewestFirst)
{
    Sent second;
    RecordingListener newer (heard, 100000);
    // Adding newer a second time and adding null must change nothing: the expected log has one
    // entry from newer, then one from listener.
    port->addListener (&newer);
    port->addListener (&newer);
    port->addListener (nullptr);
    activate ({chordPlexConfig (leftOpenX)});

    port->processGesture (leftOpenX, 0.5);
    // The second value is offered but not taken, so no listener hears 65535 for it.
    network->answer = 21;
    port->processGesture (leftOpenX, 1.0);
    EXPECT_EQ (heard, Sent ({{leftOpenX, 132767}, {leftOpenX, 32767}}));

    // newer dies with this function, but the port lives until the fixture is destroyed, so it has
    // to be taken out here.
    port->removeListener (&newer);
}

TEST_F (ChordPlexPort, sendingCanBeSwitchedOff)
{
    activate ({chordPlexConfig (leftOpenX)});
    port->setSendEnabled (false);
    port->processGesture (leftOpenX, 0.5);
    EXPECT_TRUE (network->takeOffered().empty());
    EXPECT_FALSE (port->isSendEnabled());
}

TEST_F (ChordPlexPort, leavingChordPlexForMidiStopsLearnAndSendsNothingForNoOutputSendsZero)
{
    activate ({chordPlexConfig (leftOpenX), chordPlexConfig (leftOpenY)});
    document.setChordPlexAssignment (leftOpenX, peerParameter);
    document.setChordPlexAssignment (leftOpenY, peerParameter);
    port->processGesture (leftOpenX, 0.5);
    port->processGesture (leftOpenY, 0.5);
    network->takeOffered();
    heard.clear();
    const int stopsBefore = network->stopLearns;

    // Channel 1 makes this gesture a MIDI output and channel 0 gives the other none at all. Both
    // leave ChordPlex, hence two stops below, but only the one without an output sends a closing
    // 0.
    auto midi = chordPlexConfig (leftOpenX);
    midi.channel = 1;
    midi.midicc = 7;
    auto none = chordPlexConfig (leftOpenY);
    none.channel = 0;
    document.gestureConfigChanged (midi);
    document.gestureConfigChanged (none);
    impl().activeGesturesChanged (&document, document.computeActiveGestures());

    EXPECT_EQ (network->stopLearns - stopsBefore, 2);
    EXPECT_EQ (network->takeOffered(), Sent ({{leftOpenY, 0}}));
    EXPECT_EQ (heard, Sent ({{leftOpenY, 0}, {leftOpenY, 0}})); // the send and the report
}

TEST_F (ChordPlexPort, onlyTheLowestUnassignedNewGestureGoesToRestAndIntoLearn)
{
    // Entered from Z down to X, so the choice of leftOpenX comes from the ids and not from the
    // order of entry.
    for (const auto id : {leftOpenZ, leftOpenY, leftOpenX})
        document.gestureConfigChanged (chordPlexConfig (id, 50));
    impl().activeGesturesChanged (&document, document.computeActiveGestures());

    EXPECT_EQ (network->learns, std::vector<GestureId> ({leftOpenX}));
    EXPECT_EQ (network->takeOffered(), Sent ({{leftOpenX, 32767}}));

    // An assigned gesture is no reason to learn; the next one is.
    document.setChordPlexAssignment (leftOpenX, peerParameter);
    document.setChordPlexDestination (leftOpenX, peerInput);
    impl().activeGesturesChanged (&document, document.computeActiveGestures());
    EXPECT_EQ (network->learns, std::vector<GestureId> ({leftOpenX, leftOpenY}));
}

//==============================================================================
TEST_F (ChordPlexPort, whatThePeerSetsLandsInTheDocumentAndTheLearnIndicator)
{
    std::vector<std::pair<GestureId, bool>> indicator;
    AccessPoints::setChordPlexLearnHook ([&] (GestureId id, bool on) { indicator.emplace_back (id, on); });

    network->events->learnChanged (leftOpenX, true);
    network->events->assignmentChanged (leftOpenX, peerParameter);
    network->events->destinationChanged (leftOpenX, peerInput, 0);
    network->events->learnChanged (leftOpenX, false);

    EXPECT_TRUE (document.hasChordPlexAssignment (leftOpenX));
    // The test never configures the gesture itself, so this must hold through the peer's calls
    // alone.
    EXPECT_TRUE (document.getGestureConfig (leftOpenX).isChordPlexOutput());
    EXPECT_EQ (indicator, (std::vector<std::pair<GestureId, bool>>{{leftOpenX, true}, {leftOpenX, false}}));
}

TEST_F (ChordPlexPort, aDestinationTheNetworkRemovedOrLetExpireLeavesTheDocument)
{
    const ChordPlexDestination other (0x4D41, 4, 0, 0, 1);
    // Operations 1 and 4 remove, and only the destination that was told. 0x1001 contains the bit
    // of 1 and is still kept, so the operation counts as a whole number and not by its low bits.
    // The two rows with other name a destination that is not stored.
    struct
    {
        int operation;
        ChordPlexDestination told;
        bool kept;
    } cases[] = {
        {1, peerInput, false}, {4, peerInput, false}, {2, peerInput, true}, {0x1001, peerInput, true},
        {3, peerInput, true},  {1, other, true},      {4, other, true},
    };
    for (const auto& c : cases)
    {
        // Put back on each pass, because the pass before may have removed it.
        document.setChordPlexDestination (leftOpenX, peerInput);
        network->events->destinationChanged (leftOpenX, c.told, c.operation);
        bool stored = false;
        document.forEachChordPlexDestination ([&] (GestureId, const ChordPlexDestination&) { stored = true; });
        EXPECT_EQ (stored, c.kept) << "operation " << c.operation;
    }
}

TEST_F (ChordPlexPort, aChangedDocumentPutsItsDestinationsAndAssignmentsBackOnce)
{
    document.setChordPlexDestination (leftOpenX, peerInput);
    document.setChordPlexAssignment (leftOpenX, peerParameter);

    impl().documentChanged (&document);
    impl().documentChanged (&document); // already there: nothing again
    EXPECT_EQ (network->added, std::vector<GestureId> ({leftOpenX}));
    EXPECT_EQ (network->assigned, std::vector<GestureId> ({leftOpenX}));
    EXPECT_EQ (network->destinations[leftOpenX], peerInput);
    EXPECT_EQ (network->assignments[leftOpenX], peerParameter);
    EXPECT_EQ (network->stopLearns, 2); // after each restored assignment
}

TEST_F (ChordPlexPort, closingTheDocumentDisconnectsEveryOutputAndForgetsItsDestinations)
{
    document.setChordPlexDestination (leftOpenX, peerInput);
    document.setChordPlexAssignment (leftOpenX, peerParameter);
    impl().documentChanged (&document);

    impl().documentClosing (&document);
    // Every controller, in ascending gesture id order (not slot order: the right hand's 0x112 comes second).
    ASSERT_EQ (network->resets.size(), (size_t)numGestureSlots);
    EXPECT_TRUE (std::is_sorted (network->resets.begin(), network->resets.end()));
    // Only leftOpenX had been assigned, yet the resets cover all slots. The fatal size check above
    // also guards this index.
    EXPECT_EQ (network->resets[1], (GestureId)(handRight | opennessOpen | gesturePresence));
    EXPECT_TRUE (network->destinations[leftOpenX].isEmpty());
    EXPECT_TRUE (network->assignments[leftOpenX].isEmpty());
    EXPECT_FALSE (document.hasChordPlexAssignment (leftOpenX));
}

//==============================================================================
// The stack's thread holds its API lock and waits for the document lock; a
// document Open waits to write it. A sender that held the document lock while
// calling the stack would close the circle.
TEST_F (ChordPlexPort, aWriterWaitingForTheDocumentNeverWaitsOnASend)
{
    auto cfg = chordPlexConfig (leftOpenX);
    cfg.decay = 30;
    activate ({cfg});
    document.setSmoothing (2);

    // Kept past each send, so a fault shows as a count and not as a hang.
    std::vector<std::future<VimoDocument*>> writers;
    int writesDuringSends = 0;
    // Each send starts a writer that swaps the document for itself, which needs exclusive access.
    // If the sender still held the document, the writer could not finish within two seconds and
    // the count would fall short. A future from std::async waits in its destructor, so a local one
    // would block inside the send.
    network->duringSend = [&]
    {
        writers.push_back (std::async (std::launch::async,
                                       [] { return AccessPoints::exchangeDocument (AccessPoints::getDocument()); }));
        if (writers.back().wait_for (std::chrono::seconds (2)) == std::future_status::ready)
            ++writesDuringSends;
    };

    port->processGesture (leftOpenX, 0.5); // unsmoothed
    port->processGesture (leftOpenX, 1.0); // smoothed under the document lock
    port->processGesture (leftPresence, 0.0);
    time += 15;
    impl().tick();
    // The hook refers to local variables and must be gone before they are; a send made during
    // teardown would otherwise use them.
    network->duringSend = nullptr;

    EXPECT_EQ (network->takeOffered().size(), 3u); // the ramp's first step repeats the last value
    EXPECT_EQ (writesDuringSends, 3);
}

//==============================================================================
TEST (ChordPlexPortWithoutStack, staysInertAndTheApplicationRuns)
{
    AccessPoints::reset();
    VimoDocument document;
    AccessPoints::setDocument (&document);

    // Both ways of having no network must end alike: no object at all, and an object whose
    // publish() returns false.
    for (const bool factoryGivesNull : {true, false})
    {
        ChordPlexOutputPort port (
            [factoryGivesNull]() -> std::unique_ptr<ChordPlexNetwork>
            {
                if (factoryGivesNull)
                    return nullptr;
                auto refusing = std::make_unique<ScriptedNetwork>();
                refusing->publishes = false; // no CHAI could be made
                return refusing;
            });
        EXPECT_FALSE (port.getImpl().hasNetwork());

        // Each call that would normally reach the network has to return quietly without one.
        document.gestureConfigChanged (chordPlexConfig (leftOpenX));
        port.getImpl().activeGesturesChanged (&document, document.computeActiveGestures());
        port.processGesture (leftOpenX, 0.5);
        port.processGesture (leftPresence, 0.0);
        port.getImpl().documentChanged (&document);
        port.getImpl().documentClosing (&document);
        EXPECT_FALSE (port.isLearning());
    }
    // The document is a local here and no fixture cleans up, so the global pointer is cleared
    // before it goes.
    AccessPoints::reset();
}

} // namespace
