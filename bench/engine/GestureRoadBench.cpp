#include "engine/GestureProcessor.h"
#include "engine/GestureQueue.h"
#include "engine/HandPositionGesture.h"
#include "engine/LeapHandler.h"

#include "platform/leap/Frame.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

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
    benchmark::DoNotOptimize (processors[0].sum);
}
BENCHMARK (frameToThreeProcessors);
} // namespace
