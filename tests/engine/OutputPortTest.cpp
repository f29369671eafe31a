/*
 * Runs the same value steps through the MIDI port and the OSC port and compares what their
 * listeners hear. A rig owns a document, a queue, a hand-driven clock and one port; runCases()
 * builds a fresh rig for each table entry, configures it, plays the events and compares the values
 * heard since the last forget. MidiRig and OscRig hide how the port is built, how a gesture is
 * configured and how heard values become fractions. The last test uses the OSC rig with several
 * threads to show that a send does not hold the document lock.
 */
#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/MidiOutputPort.h"
#include "engine/OscOutputPort.h"
#include "engine/VimoDocument.h"

#include "MidiTestDevices.h"
#include "OscTestReceiver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

// The steps the MIDI and OSC ports share, run through both ports from one
// table: what each port's listeners hear, as a fraction of full scale.
namespace
{
using namespace vimo;

constexpr GestureId leftOpenX = handLeft | opennessOpen | gesturePositionX;
constexpr GestureId leftClosedX = handLeft | opennessClosed | gesturePositionX;
constexpr GestureId rightOpenX = handRight | opennessOpen | gesturePositionX;
// A value of 0.0 for this gesture is how the cases say that the left hand was lost.
constexpr GestureId leftPresence = handLeft | opennessOpen | gesturePresence;

struct Heard
{
    GestureId id;
    double fraction;
};

// One port under the shared steps, with the document and queue it needs.
class Rig
{
public:
    Rig()
    {
        // AccessPoints is global state, so it is cleared before this rig's document and queue are
        // registered. The destructor clears it again while both still exist, since a destructor's
        // body runs before its members are destroyed.
        AccessPoints::reset();
        AccessPoints::setDocument (&document);
        AccessPoints::setGestureQueue (&queue);
    }
    virtual ~Rig() { AccessPoints::reset(); }

    virtual GestureConfig configFor (GestureId id) = 0;
    virtual void setDecimation (int ms) = 0;
    virtual GestureProcessor& processor() = 0;
    virtual DataOutputProcessor& ramps() = 0;
    // Hands over what was heard since the last call and leaves the list empty.
    virtual std::vector<Heard> take() = 0;
    virtual void documentChanged() = 0;
    virtual void activeGesturesChanged() = 0;

    void activate (std::initializer_list<GestureConfig> configs)
    {
        for (const auto& c : configs)
            document.gestureConfigChanged (c);
        // The active set is computed from the document, so this has to follow the last config.
        // take() then drops whatever the set-up itself made the port send.
        activeGesturesChanged();
        take();
    }

    VimoDocument document;
    GestureQueue queue;
    // The port's clock in milliseconds. It stands still unless a test adds to it, so decimation
    // and ramps do not depend on how fast the test runs.
    std::int64_t time = 1000;
};

class MidiRig : public Rig
{
public:
    MidiRig()
    {
        // stdoutBuffer was saved during member initialisation, before this line redirects
        // std::cout into quiet for the life of the rig.
        std::cout.rdbuf (quiet.rdbuf());
        port = std::make_unique<MidiOutputPort> ("VIMO", std::make_unique<test::ScriptedMidiSystem> (state));
        port->setClock ([this] { return time; });
        port->addListener (&listener);
        queue.addProcessor (port.get());
        port->documentChanged (&document);
    }
    ~MidiRig() override
    {
        // The port goes first, so anything it prints while closing still lands in quiet. std::cout
        // then gets its old buffer back, because quiet is about to be destroyed.
        port.reset();
        std::cout.rdbuf (stdoutBuffer);
    }

    // A 14-bit pair per gesture, so fractions are exact to 1/16383.
    GestureConfig configFor (GestureId id) override
    {
        GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
        c.channel = 1;
        c.resolution = 1;
        // The first controller runs from 1 to 31 and its partner lies 32 higher: slot 0 gets 1 and
        // 33, slot 30 gets 31 and 63. Slots 31 apart share a pair.
        c.midicc = 1 + getGestureSlot (id) % 31;
        c.midicc2 = c.midicc + 32;
        return c;
    }
    void setDecimation (int ms) override { document.setMidiDecimation (ms); }
    GestureProcessor& processor() override { return *port; }
    DataOutputProcessor& ramps() override { return *port; }
    void documentChanged() override { port->documentChanged (&document); }
    void activeGesturesChanged() override { port->activeGesturesChanged (&document, document.computeActiveGestures()); }

    std::vector<Heard> take() override
    {
        std::vector<Heard> result;
        // 16383 is the largest 14-bit value, so it becomes exactly 1.0.
        for (const auto& h : std::exchange (listener.heard, {}))
            result.push_back ({h.id, h.value / 16383.0});
        return result;
    }

private:
    struct Listener : MidiOutputListener
    {
        struct Entry
        {
            GestureId id;
            int value;
        };
        void handleMidiOutput (GestureId id, int, int value) override { heard.push_back ({id, value}); }
        std::vector<Entry> heard;
    };

    std::ostringstream quiet;
    std::streambuf* stdoutBuffer = std::cout.rdbuf();
    std::shared_ptr<test::ScriptedMidiSystem::State> state = std::make_shared<test::ScriptedMidiSystem::State>();
    Listener listener;
    std::unique_ptr<MidiOutputPort> port;
};

class OscRig : public Rig
{
public:
    OscRig()
    {
        // The receiver member already exists when this body runs, so its port is known. The
        // document must hold the address before documentChanged() shows it to the port.
        document.setOscHostname ("127.0.0.1");
        document.setOscPortNumber (receiver.getPort());
        document.setOscEnabled (true);
        port = std::make_unique<OscOutputPort>();
        port->setClock ([this] { return time; });
        port->addListener (&listener);
        queue.addProcessor (port.get());
        port->documentChanged (&document);
    }
    ~OscRig() override { port.reset(); }

    GestureConfig configFor (GestureId id) override
    {
        GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
        c.channel = GestureConfig::oscChannel;
        return c;
    }
    void setDecimation (int ms) override { document.setOscDecimation (ms); }
    GestureProcessor& processor() override { return *port; }
    DataOutputProcessor& ramps() override { return *port; }
    void documentChanged() override { port->documentChanged (&document); }
    void activeGesturesChanged() override { port->activeGesturesChanged (&document, document.computeActiveGestures()); }

    std::vector<Heard> take() override
    {
        // Empties the socket and drops the datagrams; the result comes from the listener alone.
        receiver.receive (0);
        const std::lock_guard<std::mutex> lock (listener.mutex);
        return std::exchange (listener.heard, {});
    }

    OscOutputPort& getPort() { return *port; }

    struct Listener : OscOutputListener
    {
        void handleOscOutput (GestureId id, double value) override
        {
            // The hook runs before the mutex is taken: one that blocks must not keep take() or a
            // second send away from the list.
            if (onHeard)
                onHeard (id);
            const std::lock_guard<std::mutex> lock (mutex);
            heard.push_back ({id, value});
        }
        std::function<void (GestureId)> onHeard;
        std::mutex mutex;
        std::vector<Heard> heard;
    };
    Listener listener;

private:
    test::OscTestReceiver receiver;
    std::unique_ptr<OscOutputPort> port;
};

// One step of a case. Fields that a kind does not use stay at zero.
struct Event
{
    enum Kind
    {
        value, // processGesture (id, x)
        wait,  // the clock moves on by ms
        tick,  // one ramp tick
        forget // what was heard so far does not count
    };
    Kind kind;
    GestureId id = 0;
    double x = 0.0;
    int ms = 0;
};

// This and the next functions share their names with the enumerators so that the table reads as a
// script; inside them the kind has to be written with Event:: in front.
Event value (GestureId id, double x)
{
    return {Event::value, id, x, 0};
}
Event wait (int ms)
{
    return {Event::wait, 0, 0.0, ms};
}
Event tick()
{
    return {Event::tick, 0, 0.0, 0};
}
const Event forget{Event::forget, 0, 0.0, 0};

struct Case
{
    const char* name;
    // Adjusts the port's configuration of each gesture; the gestures listed
    // are the active ones.
    std::vector<std::pair<GestureId, std::function<void (GestureConfig&)>>> gestures;
    // In milliseconds; 0 holds nothing back.
    int decimation;
    int smoothing;
    std::vector<Event> events;
    std::vector<Heard> heard; // after the last forget
};

const auto plain = [] (GestureConfig&) {};
auto rest (int r, int decay = 0)
{
    return [r, decay] (GestureConfig& c)
    {
        c.rest = r;
        c.decay = (std::uint32_t)decay;
    };
}

// Three entries worth tracing. With smoothing 3, a jump from 0.0 to 1.0 is heard as 0.25, which
// fits (3 * 0.0 + 1.0) / 4; after the hand was lost the same input is heard as 1.0, not as (3 *
// 0.25 + 1.0) / 4 = 0.4375. With decimation 20, 0.2 goes out at 0 ms, 0.4 at 10 ms is held back
// and 0.6 at 25 ms passes. In the decay entry the waits add up to 311 ms: past the 300 ms decay,
// but inside the 1000 ms interval.
const Case cases[] = {
    {"hand lost sends the rest of that hand's outputs only",
     {{leftOpenX, rest (50)}, {rightOpenX, rest (50)}},
     0,
     0,
     {value (leftOpenX, 1.0), value (rightOpenX, 1.0), forget, value (leftPresence, 0.0)},
     {{leftOpenX, 0.5}}},
    {"hand lost decays along the ramp and ends on the rest value",
     {{leftOpenX, rest (0, 300)}},
     1000, // only forced steps pass
     0,
     {value (leftOpenX, 1.0), forget, value (leftPresence, 0.0), wait (150), tick(), wait (150), tick(), wait (1),
      tick(), wait (10), tick()},
     {{leftOpenX, 0.0}, {leftOpenX, 0.0}}},
    {"no rest value: hand lost sends nothing, the next value starts an unsmoothed attack",
     {{leftOpenX, rest (101, 300)}},
     0,
     3,
     {value (leftOpenX, 0.0), forget, value (leftOpenX, 1.0), value (leftPresence, 0.0), value (leftOpenX, 1.0)},
     {{leftOpenX, 0.25}, {leftOpenX, 1.0}}},
    {"latch: hand lost sends nothing",
     {{leftOpenX, [] (GestureConfig& c) { c.latch = true; }}},
     0,
     0,
     {value (leftOpenX, 0.5), forget, value (leftPresence, 0.0)},
     {}},
    {"a disabled pose drives its enabled twin's output",
     {{leftOpenX, plain}, {leftClosedX, [] (GestureConfig& c) { c.enabled = false; }}},
     0,
     0,
     {value (leftOpenX, 0.0), forget, value (leftClosedX, 0.75)},
     {{leftOpenX, 0.75}}},
    {"a disabled pose whose twin is disabled too sends nothing",
     {{leftOpenX, [] (GestureConfig& c) { c.enabled = false; }},
      {leftClosedX, [] (GestureConfig& c) { c.enabled = false; }}},
     0,
     0,
     {value (leftOpenX, 0.0), value (leftClosedX, 0.75), value (leftOpenX, 0.5)},
     {}},
    {"a disabled pose whose twin is muted is sent as it is",
     {{leftOpenX, [] (GestureConfig& c) { c.mute = true; }},
      {leftClosedX, [] (GestureConfig& c) { c.enabled = false; }}},
     0,
     0,
     {value (leftClosedX, 0.0), forget, value (leftClosedX, 0.75)},
     {{leftClosedX, 0.75}}},
    {"a linked pose returns its twin to rest first",
     {{leftOpenX, [] (GestureConfig& c) { c.linked = 1; }}, {leftClosedX, rest (100)}},
     0,
     0,
     {value (leftClosedX, 0.5), forget, value (leftOpenX, 0.25)},
     {{leftClosedX, 1.0}, {leftOpenX, 0.25}}},
    {"decimation holds back a value inside the interval and lets the next through",
     {{leftOpenX, plain}},
     20,
     0,
     {value (leftOpenX, 0.2), forget, wait (10), value (leftOpenX, 0.4), wait (15), value (leftOpenX, 0.6)},
     {{leftOpenX, 0.6}}},
};

template <typename RigType> void runCases()
{
    for (const auto& c : cases)
    {
        // A new rig for each case, so no last value, running ramp or send time carries over to the
        // next one.
        RigType rig;
        rig.setDecimation (c.decimation);
        rig.document.setSmoothing (c.smoothing);
        // Decimation and smoothing were only stored in the document so far; this call is what
        // shows them to the port.
        rig.documentChanged();
        for (const auto& [id, adjust] : c.gestures)
        {
            auto config = rig.configFor (id);
            adjust (config);
            rig.document.gestureConfigChanged (config);
        }
        rig.activeGesturesChanged();
        rig.take();

        for (const auto& e : c.events)
        {
            if (e.kind == Event::value)
                rig.processor().processGesture (e.id, e.x);
            else if (e.kind == Event::wait)
                rig.time += e.ms;
            else if (e.kind == Event::tick)
                rig.ramps().tick();
            else
                rig.take();
        }

        const auto heard = rig.take();
        // An ASSERT because the loop below uses one index for both lists. It returns from
        // runCases(), so the cases after a wrong count do not run.
        ASSERT_EQ (heard.size(), c.heard.size()) << c.name;
        for (size_t i = 0; i < heard.size(); ++i)
        {
            EXPECT_EQ (heard[i].id, c.heard[i].id) << c.name << " #" << i;
            // The tolerance is one 14-bit step: 0.5 would lie at 8191.5 of 16383, which the MIDI
            // port cannot hit exactly.
            EXPECT_NEAR (heard[i].fraction, c.heard[i].fraction, 1.0 / 16383) << c.name << " #" << i;
        }
    }
}

TEST (SharedValueSteps, MidiPortFollowsEveryCase)
{
    runCases<MidiRig>();
}

TEST (SharedValueSteps, OscPortFollowsEveryCase)
{
    runCases<OscRig>();
}

// A send that waits for a thread which itself needs the document while the
// message thread waits to replace it (as a network stack's notification
// does): neither the ramp step nor the live value may hold the document lock
// while they send, or all of them wait for ever.
TEST (SharedValueSteps, SendsWaitingOnDocumentReaderBehindWriterDoNotDeadlock)
{
    OscRig rig;
    auto& port = rig.getPort();
    port.stop(); // the ramp is ticked by hand on its own thread
    auto decaying = rig.configFor (leftOpenX);
    decaying.rest = 0;
    decaying.decay = 300;
    rig.activate ({decaying, rig.configFor (rightOpenX)});
    port.processGesture (leftOpenX, 1.0);
    port.processGesture (leftPresence, 0.0); // the ramp's first step goes out here
    rig.take();

    // The stand-in stack: busy until it has read the document; every send
    // waits for it, as a send into a network stack waits for its lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool stackBusy = true;
    int sendsWaiting = 0;

    // From here on a send stops inside the listener until the stack is free. sendsWaiting tells
    // the test that one has arrived.
    rig.listener.onHeard = [&] (GestureId)
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++sendsWaiting;
        changed.notify_all();
        changed.wait (lock, [&] { return ! stackBusy; });
    };

    // This is 100 ms into a 300 ms decay, so the tick still has a step to send.
    rig.time += 100;
    auto rampDone = std::async (std::launch::async, [&] { port.tick(); });
    {
        std::unique_lock<std::mutex> lock (mutex);
        ASSERT_TRUE (changed.wait_for (lock, std::chrono::seconds (2), [&] { return sendsWaiting == 1; }));
    }
    // The live value's send then waits behind the ramp step's.
    auto gestureDone = std::async (std::launch::async, [&] { port.processGesture (rightOpenX, 0.5); });
    // Nothing signals how far the live value has got, so a short sleep gives it time to reach its
    // wait.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));

    // Plays the message thread: it takes the write lock and lets go at once. It would block if a
    // waiting send held a read lock, and a JUCE ReadWriteLock keeps new readers out while a writer
    // waits.
    auto writerDone =
        std::async (std::launch::async, [&] { const juce::ScopedWriteLock sl (AccessPoints::getDocumentLock()); });
    std::this_thread::sleep_for (std::chrono::milliseconds (30)); // let the writer queue up
    auto stackDone = std::async (std::launch::async,
                                 [&]
                                 {
                                     {
                                         // The inner scope gives the document back before mutex is
                                         // taken. If a send held the document, the circle would
                                         // close here: this reader waits for the writer, the
                                         // writer for the send, and the send for stackBusy.
                                         const ScopedDocumentReader document;
                                     }
                                     const std::lock_guard<std::mutex> lock (mutex);
                                     stackBusy = false;
                                     changed.notify_all();
                                 });

    const auto limit = std::chrono::seconds (3);
    // The chain stops at the first future that is not ready within its own three seconds.
    const bool allDone = rampDone.wait_for (limit) == std::future_status::ready &&
                         gestureDone.wait_for (limit) == std::future_status::ready &&
                         writerDone.wait_for (limit) == std::future_status::ready &&
                         stackDone.wait_for (limit) == std::future_status::ready;
    if (! allDone)
    {
        std::fprintf (stderr, "deadlock between ramp, gesture, stack and message threads\n");
        // A future from std::async waits for its thread when destroyed, so returning from the test
        // would hang. quick_exit runs no destructors and still reports failure through the exit
        // code.
        std::quick_exit (1); // the stuck threads cannot be joined
    }
    // The hook refers to locals declared after rig. They are destroyed before it, while the port
    // still exists, so the hook has to go first.
    rig.listener.onHeard = nullptr;
}

} // namespace
