/*
 * Times the output side of the engine: values mapped and sent by the MIDI and OSC ports, the
 * encoding of OSC bundles alone, and the stepping of ramps. The port benchmarks share one order:
 * the document goes into the access points, the port is told of the document, the mappings are
 * stored, the active gestures are announced, and only then are values processed. Some OSC figures
 * are set against liblo, sending to a loopback receiver or encoding into memory. The ramp
 * benchmarks use a processor that discards its values, once with a hand-driven clock and once with
 * the running timer.
 */
#include "engine/AccessPoints.h"
#include "engine/DataOutputProcessor.h"
#include "engine/MidiOutputPort.h"
#include "engine/OscBundleWriter.h"
#include "engine/OscOutputPort.h"
#include "engine/VimoDocument.h"

#include "BenchPeers.h"

#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
using namespace vimo;

using bench::DiscardingMidiSystem;
using bench::LoopbackDrain;
using bench::sendWithLiblo;

// Splits the id into the three parts the constructor takes. OSC callers pass oscChannel as the
// channel and -1 as the controller.
GestureConfig configFor (GestureId id, std::uint32_t channel, int cc)
{
    GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
    c.channel = channel;
    c.midicc = cc;
    c.rest = 101; // no rest traffic when the set changes
    return c;
}

// The engine objects a port needs, on the benchmark's (message) thread.
struct Engine
{
    Engine()
    {
        AccessPoints::reset();
        AccessPoints::setDocument (&document);
    }
    // This body runs before the members are destroyed, so the access points let go of the document
    // while it still exists.
    ~Engine() { AccessPoints::reset(); }

    VimoDocument document;
};

void MidiValueThroughMappingIntoSink (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    Engine engine;
    std::ostringstream quiet;
    // The port lives in the inner block, so anything it prints, up to its destruction, lands in
    // quiet. The old buffer must be back before quiet goes, or std::cout would keep a dangling
    // pointer.
    auto* previous = std::cout.rdbuf (quiet.rdbuf());
    {
        MidiOutputPort port ("VIMO", std::make_unique<DiscardingMidiSystem>());
        port.documentChanged (&engine.document);
        const GestureId id = handLeft | opennessOpen | gesturePositionX;
        auto config = configFor (id, 1, 1);
        config.resolution = 1;
        config.midicc2 = 33;
        config.curve = 30.0;
        // The mapping has to be in the document before the active gestures are computed from it.
        engine.document.gestureConfigChanged (config);
        port.activeGesturesChanged (&engine.document, engine.document.computeActiveGestures());

        double x = 0.0;
        for (auto _ : state)
        {
            port.processGesture (id, x);
            x = x >= 1.0 ? 0.0 : x + 0.001;
        }
        port.stop();
    }
    std::cout.rdbuf (previous);
}
BENCHMARK (MidiValueThroughMappingIntoSink);

struct OscSetup
{
    // numGestures counts slots, not gestures: presence slots are passed over, so ids can end up
    // shorter. The host, port number and enabled flag are set before the port is told of the
    // document.
    OscSetup (Engine& engine, int numGestures)
    {
        engine.document.setOscHostname ("127.0.0.1");
        engine.document.setOscPortNumber (drain.port);
        engine.document.setOscEnabled (true);
        port.documentChanged (&engine.document);
        for (int s = 0; s < numGestures; ++s)
        {
            const auto id = getGestureIdForSlot (s);
            if (getGestureType (id) == gesturePresence)
                continue; // presence 0 means "hand lost"
            ids.push_back (id);
            engine.document.gestureConfigChanged (configFor (id, GestureConfig::oscChannel, -1));
        }
        port.activeGesturesChanged (&engine.document, engine.document.computeActiveGestures());
    }

    // Declared before the port and so destroyed after it: the receiver outlives its sender.
    LoopbackDrain drain;
    OscOutputPort port;
    std::vector<GestureId> ids;
};

void OscValueThroughMappingToLoopback (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    Engine engine;
    OscSetup osc (engine, 2);
    // Needs at least one of the two slots to be something other than presence, since front() on an
    // empty vector is undefined.
    const auto id = osc.ids.front();
    double x = -1.0;
    for (auto _ : state)
    {
        osc.port.processGesture (id, x);
        x = x >= 1.0 ? -1.0 : x + 0.001;
    }
}
BENCHMARK (OscValueThroughMappingToLoopback);

// framePaths() collects this many paths, while the port benchmarks reach the same number through
// the 23 slots given to OscSetup. Change them together, or the two sides send different numbers of
// datagrams.
constexpr int gesturesPerFrame = 20;

void OscFrameOf20GesturesThroughPort (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    Engine engine;
    OscSetup osc (engine, 23); // 20 gestures once the presence slots are left out
    double x = -1.0;
    for (auto _ : state)
    {
        for (auto id : osc.ids)
            osc.port.processGesture (id, x);
        x = x >= 1.0 ? -1.0 : x + 0.001;
    }
    // Reports the real count, so a change in the slot layout shows up here as something other than
    // 20.
    state.counters["gestures"] = (double)osc.ids.size();
}
BENCHMARK (OscFrameOf20GesturesThroughPort);

// Walks the slots in the same order as OscSetup and skips presence too, so path n belongs to
// ids[n]. The loop ends on the count alone and relies on there being enough slots that are not
// presence.
std::vector<std::string> framePaths()
{
    std::vector<std::string> paths;
    for (int s = 0; paths.size() < gesturesPerFrame; ++s)
        if (getGestureType (getGestureIdForSlot (s)) != gesturePresence)
            paths.push_back (getDefaultOscPath (getGestureIdForSlot (s)).toStdString());
    return paths;
}

// The same datagrams straight through liblo: the baseline for the ratio.
void OscFrameOf20GesturesWithLiblo (benchmark::State& state)
{
    LoopbackDrain drain;
    const auto portText = std::to_string (drain.port);
    lo_address target = lo_address_new ("127.0.0.1", portText.c_str());
    const auto paths = framePaths();

    float x = -1.0f;
    for (auto _ : state)
    {
        for (const auto& path : paths)
            sendWithLiblo (target, path, x);
        x = x >= 1.0f ? -1.0f : x + 0.001f;
    }
    lo_address_free (target);
    state.counters["gestures"] = (double)paths.size();
}
BENCHMARK (OscFrameOf20GesturesWithLiblo);

// The frame through the port against the same datagrams with liblo, to the
// same receiver, in turns: ratio = port / liblo, medians of the turns.
void OscFrameOf20GesturesPortOverLiblo (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    Engine engine;
    OscSetup osc (engine, 23);
    const auto portText = std::to_string (osc.drain.port);
    lo_address target = lo_address_new ("127.0.0.1", portText.c_str());
    const auto paths = framePaths();

    // Both sides use this value but only the port's side advances it; liblo sends whatever the
    // port's side left.
    double x = -1.0;
    bench::runInterleaved (
        state,
        [&]
        {
            for (auto id : osc.ids)
                osc.port.processGesture (id, x);
            x = x >= 1.0 ? -1.0 : x + 0.001;
        },
        [&]
        {
            for (const auto& path : paths)
                sendWithLiblo (target, path, (float)x);
        });
    lo_address_free (target);
}
BENCHMARK (OscFrameOf20GesturesPortOverLiblo)->Iterations (20000);

// Only the encoding of the frame's 20 bundles: the port's writer against
// liblo's bundle serialiser. ratio = ours / liblo.
void OscEncodingOf20BundlesWriterOverLiblo (benchmark::State& state)
{
    const auto paths = framePaths();
    // One writer serves every bundle, whereas liblo's side creates and frees a bundle and a
    // message for each path, and that cost is part of its time.
    OscBundleWriter writer;
    char buffer[OscBundleWriter::bufferSize];
    float x = -1.0f;
    bench::runInterleaved (
        state,
        [&]
        {
            for (const auto& path : paths)
            {
                writer.build (path.c_str(), path.size(), x);
                benchmark::DoNotOptimize (writer.data());
            }
            x = x >= 1.0f ? -1.0f : x + 0.001f;
        },
        [&]
        {
            for (const auto& path : paths)
            {
                lo_bundle bundle = lo_bundle_new (LO_TT_IMMEDIATE);
                lo_message message = lo_message_new();
                lo_message_add_float (message, x);
                lo_bundle_add_message (bundle, path.c_str(), message);
                size_t size = sizeof (buffer);
                lo_bundle_serialise (bundle, buffer, &size);
                benchmark::DoNotOptimize (buffer);
                // Frees the message along with the bundle; a separate lo_message_free would free
                // it twice.
                lo_bundle_free_recursive (bundle);
            }
        });
}
BENCHMARK (OscEncodingOf20BundlesWriterOverLiblo)->Iterations (100000);

class NullRampProcessor : public DataOutputProcessor
{
public:
    NullRampProcessor() : DataOutputProcessor (-16383.0, 16383.0) {}
    // Stops the timer while this class's members and its sendRampValue still exist; by the time
    // the base destructor runs, both are gone.
    ~NullRampProcessor() override { stop(); }

    std::atomic<std::int64_t> time{1000};
    // A plain vector filled by the timer's steps, so it is cleared before start() and read only
    // after stop().
    std::vector<double> tickTimesMs;
    std::atomic<bool> recording{false};

protected:
    void sendRampValue (bool, const GestureConfig& config, double value) override
    {
        benchmark::DoNotOptimize (value);
        // One slot stands for the whole step. Recording all the ramps would add a near-zero
        // interval between each pair within a step and hide the real spacing.
        if (recording && config.getGestureId() == getGestureIdForSlot (0))
            tickTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
    }
};

void RampTickOver40Ramps (benchmark::State& state)
{
    NullRampProcessor p;
    // Time now moves only when the loop moves it, so the work per tick does not depend on how fast
    // the machine runs.
    p.setClock ([&p] { return p.time.load(); });
    for (int s = 0; s < numGestureSlots; ++s)
    {
        const auto id = getGestureIdForSlot (s);
        GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
        // The two times lie 1000000000 apart and the clock moves 3 per tick, so over 333 million
        // ticks pass before the span is used up and the ramps keep running throughout.
        p.startRamp ({c, 16383.0, 1000, 0.0, 1000 + 1000000000});
    }
    for (auto _ : state)
    {
        p.time = p.time + 3;
        p.tick();
    }
}
BENCHMARK (RampTickOver40Ramps);

// Intervals between the timer's steps of one ramp while 40 run.
void RampStepJitter (benchmark::State& state)
{
    NullRampProcessor p;
    for (int s = 0; s < numGestureSlots; ++s)
    {
        const auto id = getGestureIdForSlot (s);
        GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
        // No clock is set here, so the ramps run on the processor's own time and p.time plays no
        // part.
        const auto now = p.now();
        p.startRamp ({c, 16383.0, now, 0.0, now + 1000000});
    }
    for (auto _ : state)
    {
        p.tickTimesMs.clear();
        // Switched on before the timer starts and off after it stops, so the first and last steps
        // are recorded too.
        p.recording = true;
        p.start();
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        p.stop();
        p.recording = false;
    }

    std::vector<double> deviation;
    // Starts at 1 because n times give n - 1 intervals; none or one give nothing. An interval 0.4
    // ms too long and one 0.4 ms too short both count as 0.4.
    for (size_t i = 1; i < p.tickTimesMs.size(); ++i)
        deviation.push_back (std::abs (p.tickTimesMs[i] - p.tickTimesMs[i - 1] - DataOutputProcessor::tickIntervalMs));
    std::sort (deviation.begin(), deviation.end());
    // With no intervals the indexes below would read past the end, so the counters are left out.
    if (! deviation.empty())
    {
        state.counters["steps"] = (double)deviation.size();
        state.counters["jitter_p50_ms"] = deviation[deviation.size() / 2];
        // The division rounds down, so the index stays inside: 500 values give 495, and 50 give
        // 49, the largest one.
        state.counters["jitter_p99_ms"] = deviation[deviation.size() * 99 / 100];
    }
}
// The single iteration is mostly the sleep, so its time says little; the counters hold the result.
BENCHMARK (RampStepJitter)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace
