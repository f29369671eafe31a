#include "engine/AccessPoints.h"
#include "engine/GestureProcessor.h"
#include "engine/GestureQueue.h"
#include "engine/HandPositionGesture.h"
#include "engine/LeapHandler.h"
#include "engine/MidiOutputPort.h"
#include "engine/OscOutputPort.h"
#include "engine/VimoDocument.h"

#include "BenchPeers.h"

#include "platform/leap/Frame.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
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

// The whole road of one frame through the application's own ports, with the
// demo document's mappings: every gesture to OSC (to a loopback receiver),
// the MIDI port running its shared steps into a discarding output.
void frameToRealPorts (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    const auto demo = findDemoDocument();
    if (! demo.existsAsFile())
    {
        state.SkipWithError ("resources/Demo.vimo not found");
        return;
    }

    vimo::bench::LoopbackDrain drain;
    vimo::VimoDocument document;
    if (document.loadDocument (demo).failed())
    {
        state.SkipWithError ("the demo document does not load");
        return;
    }
    document.setOscHostname ("127.0.0.1");
    document.setOscPortNumber (drain.port);
    document.setOscEnabled (true);

    vimo::GestureQueue queue;
    vimo::AccessPoints::reset();
    vimo::AccessPoints::setDocument (&document);
    vimo::AccessPoints::setGestureQueue (&queue);

    std::ostringstream quiet;
    auto* previous = std::cout.rdbuf (quiet.rdbuf());
    {
        vimo::MidiOutputPort midi ("VIMO", std::make_unique<vimo::bench::DiscardingMidiSystem>());
        vimo::OscOutputPort osc;
        for (auto* port : std::initializer_list<vimo::DocumentListener*>{&midi, &osc})
        {
            port->documentChanged (&document);
            port->activeGesturesChanged (&document, document.computeActiveGestures());
        }
        queue.addProcessor (&midi);
        queue.addProcessor (&osc);

        const auto sentBefore = drain.received.load();
        runFrames (state, queue);
        state.counters["datagrams/frame"] =
            benchmark::Counter ((double)(drain.received.load() - sentBefore) / (double)state.iterations());
        queue.disable();
        midi.stop();
    }
    std::cout.rdbuf (previous);
    vimo::AccessPoints::reset();
}
BENCHMARK (frameToRealPorts);
} // namespace
