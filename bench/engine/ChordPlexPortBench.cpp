// The ChordPlex port's value path on the real stack: one gesture value from
// processGesture to the frame the manager parsed (p50, p99), and 40 gestures
// at 200 Hz worth of values with the count the manager received.

#include "engine/AccessPoints.h"

#include "AssignedChordPlexPort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace vimo;
using Clock = std::chrono::steady_clock;

std::vector<GestureId> allGestures()
{
    std::vector<GestureId> ids;
    for (int slot = 0; slot < numGestureSlots; ++slot)
        ids.push_back (getGestureIdForSlot (slot));
    return ids;
}

// The port on a connected CHAI whose 40 controllers are assigned and whose
// outputs send to one reachable peer input each.
struct AssignedPort
{
    AssignedPort()
    {
        AccessPoints::reset();
        AccessPoints::setDocument (&document);
        assigned = std::make_unique<bench::AssignedChordPlexPort> (document, allGestures());
        port = assigned->port.get();
    }
    ~AssignedPort()
    {
        assigned.reset();
        AccessPoints::reset();
    }

    bool waitForFrames (std::uint64_t count) const { return assigned->waitForFrames (count); }

    VimoDocument document;
    std::unique_ptr<bench::AssignedChordPlexPort> assigned;
    ChordPlexOutputPort* port = nullptr;
    CPMGR::CTestNetworkManager& manager() { return assigned->manager; }
};

void BM_ChordPlexValueToTheFrameAtTheManager (benchmark::State& state)
{
    AssignedPort fixture;
    const GestureId id = handLeft | opennessOpen | gesturePositionX;
    std::vector<double> micros;
    micros.reserve (1 << 20);
    std::uint64_t lost = 0;
    int step = 0;
    for (auto _ : state)
    {
        const auto before = fixture.manager().GetGoodFrameCount();
        const auto start = Clock::now();
        fixture.port->processGesture (id, (step++ % 1000) / 1000.0);
        if (! fixture.waitForFrames (before + 1))
            ++lost;
        micros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    }
    std::sort (micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min (micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["lost"] = (double)lost;
}
BENCHMARK (BM_ChordPlexValueToTheFrameAtTheManager)->Unit (benchmark::kMicrosecond)->UseRealTime();

struct CountingListener : ChordPlexOutputListener
{
    void handleChordPlexOutput (GestureId, unsigned) override { ++taken; }
    std::uint64_t taken = 0;
};

// One second of 40 gestures at 200 Hz, sent as fast as the path allows.
void BM_ChordPlexFortyGesturesAt200Hz (benchmark::State& state)
{
    AssignedPort fixture;
    CountingListener listener;
    fixture.port->addListener (&listener);
    std::uint64_t sent = 0, received = 0;
    int round = 0;
    for (auto _ : state)
    {
        const auto before = fixture.manager().GetGoodFrameCount();
        for (int i = 0; i < 200; ++i, ++round)
            for (int slot = 0; slot < numGestureSlots; ++slot)
                // Never 0: a presence of 0 is the hand lost.
                fixture.port->processGesture (getGestureIdForSlot (slot), ((round + slot) % 1000 + 1) / 1001.0);
        sent += 200 * numGestureSlots;
        fixture.waitForFrames (before + 200 * numGestureSlots);
        received += fixture.manager().GetGoodFrameCount() - before;
    }
    state.SetItemsProcessed ((std::int64_t)sent);
    state.counters["lost"] = (double)(sent - std::min (sent, received));
    state.counters["taken_by_stack"] = (double)listener.taken;
    fixture.port->removeListener (&listener);
}
BENCHMARK (BM_ChordPlexFortyGesturesAt200Hz)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
