#include "engine/AccessPoints.h"
#include "engine/GestureProcessor.h"
#include "engine/GestureQueue.h"
#include "engine/HandPositionGesture.h"
#include "engine/LeapHandler.h"
#include "engine/MidiOutputPort.h"
#include "engine/OscOutputListener.h"
#include "engine/OscOutputPort.h"
#include "engine/VimoDocument.h"

#include "BenchPeers.h"
#include "SweepFrames.h"

#include "platform/leap/Frame.h"

#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>

// Counts every allocation in this binary, so the figures show what one frame
// allocates. GCC cannot see that these replacements pair up, hence the pragma.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
std::atomic<long long> allocations{0};
}

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
class SummingProcessor : public vimo::GestureProcessor
{
public:
    void processGesture (vimo::GestureId id, double value) override { sum += value + (double)id; }
    void gestureStopped (vimo::GestureId) override {}
    double sum = 0;
};

Leap::Hand benchHand (std::int32_t id, Leap::Hand::Side side, float x)
{
    Leap::FingerList fingers;
    const float spread[5] = {-0.9f, -0.3f, 0.0f, 0.3f, 0.6f};
    for (int f = 0; f < 5; ++f)
        fingers.append (
            Leap::Finger ((Leap::Finger::Type)f, Leap::Vector (std::sin (spread[f]), 0.0f, -std::cos (spread[f]))));
    return Leap::Hand (id, side, {x, 250.0f, 20.0f}, {0.1f, 0.2f, -1.0f}, {0.1f, -1.0f, 0.0f}, fingers);
}

// Two hands moving a little every frame, as over a real device.
std::vector<Leap::Frame> twoHandFrames()
{
    std::vector<Leap::Frame> frames;
    for (int i = 0; i < 64; ++i)
    {
        const float dx = (float)(i % 16);
        frames.emplace_back (i + 1, 1000000 + i * 9091,
                             Leap::HandList ({benchHand (1, Leap::Hand::sideLeft, -100.0f - dx),
                                              benchHand (2, Leap::Hand::sideRight, 100.0f + dx)}),
                             Leap::GestureList());
    }
    return frames;
}

void reportPerFrame (benchmark::State& state, long long allocationsBefore)
{
    state.counters["allocs/frame"] =
        benchmark::Counter ((double)(allocations.load() - allocationsBefore) / (double)state.iterations());
}

// The whole road of one frame on one thread: frame in, gestures through the
// queue's processors, deleted.
void runFrames (benchmark::State& state, vimo::GestureQueue& queue)
{
    vimo::LeapHandler leap (&queue, nullptr);
    const auto frames = twoHandFrames();
    auto& controller = leap.getController();
    queue.processPending();

    const auto before = allocations.load();
    std::size_t i = 0;
    for (auto _ : state)
    {
        controller.injectFrame (frames[i++ % frames.size()]);
        queue.processPending();
    }
    reportPerFrame (state, before);
}

// Device thread side: one frame of two hands turned into gestures and queued.
void leapHandlerFrameTwoHands (benchmark::State& state)
{
    vimo::GestureQueue queue;
    vimo::LeapHandler leap (&queue, nullptr);
    const auto frames = twoHandFrames();
    auto& controller = leap.getController();
    queue.processPending();
    controller.injectFrame (frames[0]); // both hands take their slots outside the timing
    queue.processPending();

    const auto before = allocations.load();
    std::size_t i = 0;
    for (auto _ : state)
    {
        controller.injectFrame (frames[i++ % frames.size()]);
        state.PauseTiming();
        queue.processPending(); // delete what the frame queued
        state.ResumeTiming();
    }
    reportPerFrame (state, before);
}
BENCHMARK (leapHandlerFrameTwoHands);

// Handler thread side: twenty gestures delivered to three processors and deleted.
void queueDeliveryToThreeProcessors (benchmark::State& state)
{
    vimo::GestureQueue queue;
    SummingProcessor processors[3];
    for (auto& p : processors)
        queue.addProcessor (&p);
    queue.processPending();

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int g = 0; g < 20; ++g)
            queue.push (new vimo::HandPositionGesture (1 + g % 2, 0x10, 0.1, 0.2, 0.3));
        queue.frameDone();
        state.ResumeTiming();
        queue.processPending();
    }
    benchmark::DoNotOptimize (processors[0].sum);
}
BENCHMARK (queueDeliveryToThreeProcessors);

// The whole road of one frame on one thread: frame in, gestures through three processors, deleted.
void frameToThreeProcessors (benchmark::State& state)
{
    vimo::GestureQueue queue;
    SummingProcessor processors[3];
    for (auto& p : processors)
        queue.addProcessor (&p);
    runFrames (state, queue);
    benchmark::DoNotOptimize (processors[0].sum);
}
BENCHMARK (frameToThreeProcessors);

// The demo document, wherever the build put it: beside the application, or
// in the source tree above the benchmark.
juce::File findDemoDocument()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (; folder.getParentDirectory() != folder; folder = folder.getParentDirectory())
        for (const char* place : {"bin/resources/Demo.vimo", "resources/Demo.vimo"})
            if (folder.getChildFile (place).existsAsFile())
                return folder.getChildFile (place);
    return {};
}

// The application's own ports with the demo document's mappings, every
// gesture to OSC (to a loopback receiver), the MIDI port running its shared
// steps into a discarding output; frames come in on this thread.
struct DemoRoad
{
    bool open (benchmark::State& state)
    {
        juce::MessageManager::getInstance();
        const auto demo = findDemoDocument();
        if (! demo.existsAsFile())
        {
            state.SkipWithError ("resources/Demo.vimo not found");
            return false;
        }
        if (document.loadDocument (demo).failed())
        {
            state.SkipWithError ("the demo document does not load");
            return false;
        }
        document.setOscHostname ("127.0.0.1");
        document.setOscPortNumber (drain.port);
        document.setOscEnabled (true);

        vimo::AccessPoints::reset();
        vimo::AccessPoints::setDocument (&document);
        vimo::AccessPoints::setGestureQueue (&queue);

        previous = std::cout.rdbuf (quiet.rdbuf());
        midi = std::make_unique<vimo::MidiOutputPort> ("VIMO", std::make_unique<vimo::bench::DiscardingMidiSystem>());
        osc = std::make_unique<vimo::OscOutputPort>();
        for (auto* port : std::initializer_list<vimo::DocumentListener*>{midi.get(), osc.get()})
        {
            port->documentChanged (&document);
            port->activeGesturesChanged (&document, document.computeActiveGestures());
        }
        queue.addProcessor (midi.get());
        queue.addProcessor (osc.get());
        return true;
    }

    ~DemoRoad()
    {
        queue.disable();
        if (midi != nullptr)
            midi->stop();
        osc.reset();
        midi.reset();
        if (previous != nullptr)
            std::cout.rdbuf (previous);
        vimo::AccessPoints::reset();
    }

    vimo::bench::LoopbackDrain drain;
    vimo::VimoDocument document;
    vimo::GestureQueue queue;
    std::unique_ptr<vimo::MidiOutputPort> midi;
    std::unique_ptr<vimo::OscOutputPort> osc;
    std::ostringstream quiet;
    std::streambuf* previous = nullptr;
};

// The whole road of one frame through the application's own ports.
void frameToRealPorts (benchmark::State& state)
{
    DemoRoad road;
    if (! road.open (state))
        return;
    const auto sentBefore = road.drain.received.load();
    runFrames (state, road.queue);
    state.counters["datagrams/frame"] =
        benchmark::Counter ((double)(road.drain.received.load() - sentBefore) / (double)state.iterations());
}
BENCHMARK (frameToRealPorts);

// What the OSC port sends, frame by frame: the port tells of repeated values
// too, which it does not send again.
class SentValues : public vimo::OscOutputListener
{
public:
    explicit SentValues (const vimo::VimoDocument& d) : document (d)
    {
        last.fill (vimo::DataOutputProcessor::unsetValue);
    }

    void handleOscOutput (vimo::GestureId id, double value) override
    {
        const int slot = vimo::getGestureSlot (id);
        if (slot < 0 || last[(size_t)slot] == value)
            return;
        last[(size_t)slot] = value;
        frame.push_back ({document.getOscPath (id).toStdString(), (float)value});
    }

    std::vector<std::pair<std::string, float>> frame;

private:
    const vimo::VimoDocument& document;
    std::array<double, vimo::numGestureSlots> last{};
};

// A frame of two sweeping hands through the real ports (every streaming
// gesture moves, so each frame sends 18 datagrams) against the same datagrams
// sent with liblo to the same receiver, in turns: ratio = ours / liblo, by
// wall time and by this thread's CPU time; cpu_us/value is ours per datagram.
void frameToRealPortsOverLiblo (benchmark::State& state)
{
    DemoRoad road;
    if (! road.open (state))
        return;
    vimo::LeapHandler leap (&road.queue, nullptr);
    road.queue.processPending();
    std::vector<Leap::Frame> frames;
    for (int k = 0; k < vimo::bench::sweepPeriod; ++k)
        frames.push_back (vimo::bench::sweepFrame (k));

    // The first sweep starts every attack; the second shows what each frame sends from then on.
    SentValues sent (road.document);
    std::vector<std::vector<std::pair<std::string, float>>> datagrams;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& frame : frames)
        {
            if (pass == 1)
                road.osc->addListener (&sent);
            leap.getController().injectFrame (frame);
            road.queue.processPending();
            if (pass == 1)
            {
                road.osc->removeListener (&sent);
                datagrams.push_back (std::move (sent.frame));
                sent.frame.clear();
            }
        }

    std::size_t values = 0;
    for (const auto& d : datagrams)
        values += d.size();

    const auto portText = std::to_string (road.drain.port);
    lo_address target = lo_address_new ("127.0.0.1", portText.c_str());
    std::size_t ours = 0, peer = 0;
    vimo::bench::runInterleaved (
        state,
        [&]
        {
            leap.getController().injectFrame (frames[ours++ % frames.size()]);
            road.queue.processPending();
        },
        [&]
        {
            for (const auto& [path, x] : datagrams[peer++ % datagrams.size()])
                vimo::bench::sendWithLiblo (target, path, x);
        });
    lo_address_free (target);
    state.counters["values/frame"] = (double)values / (double)datagrams.size();
    if (state.counters.count ("ours_cpu_us") != 0 && values > 0)
        state.counters["cpu_us/value"] = state.counters["ours_cpu_us"] * (double)datagrams.size() / (double)values;
    leap.stop();
}
BENCHMARK (frameToRealPortsOverLiblo)->Iterations (5000);
} // namespace
