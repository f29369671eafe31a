// The CHAI's worker: an idle pass, a pass over a full round of containers,
// containers per second through dispatch over loopback, the scheduler's
// longest gap while containers pour in, and the time Shutdown takes.

#include "chordplex/core/CHAIOptions.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/ICHAIClock.h"
#include "chordplex/core/ICHAI_Timer_NotificationHandler.h"
#include "chordplex/core/ITimer.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"
#include "platform/posix/MonotonicClock.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Time stands still until a benchmark adds to it. The value is atomic because the CHAI's thread
// may read it while the benchmark's thread moves it on. It starts at 100 seconds, counted in
// microseconds.
class SteppedClock : public CPCHAI::ICHAIClock
{
public:
    std::uint64_t GetMicroseconds() const override { return now.load(); }
    std::atomic<std::uint64_t> now{100000000};
};

// A null clock selects the real one. The disconnect pause is set to 0, so benchmarks that use
// these options don't wait for it in Shutdown.
CPCHAI::CCHAIOptions Options (std::uint16_t port, CPCHAI::ICHAIClock* clock)
{
    CPCHAI::CCHAIOptions options;
    options.port = port;
    options.clock = clock;
    options.disconnectPauseMs = 0;
    return options;
}

std::vector<std::uint8_t> WarningPayload (std::uint16_t code)
{
    CPG::CCPContainerMessage container;
    container.AddHM_Warning (false, 0, CPNS::Endpoint (CPNS::DeviceID (0x33, 7, 1, 0), 0), code, 1, "title", "text");
    CPG::CCPContainerMessageBlob* blob = container.SerializeToBlob();
    // The bytes are copied out because the blob that owns them is released before the function
    // returns.
    std::vector<std::uint8_t> bytes (blob->GetBytes(), blob->GetBytes() + blob->GetLength());
    blob->Release();
    return bytes;
}

// A CHAI on the real clock, connected to a manager that keeps no payloads.
struct ConnectedCHAI
{
    ConnectedCHAI()
    {
        manager.Start();
        chai = CPCHAI::CComputerCHAI::Create (Options (manager.GetPort(), nullptr));
        chai->Connect();
        manager.WaitForAccepted (1, std::chrono::seconds (5));
    }
    // Runs before the members are destroyed, so the manager is still there while the CHAI
    // disconnects.
    ~ConnectedCHAI() { chai->Shutdown(); }

    CPMGR::CTestNetworkManager manager{CPMGR::CTestNetworkManager::Options{0, CPG::kDefaultFrameCheckConstant, false}};
    CPCHAI::CComputerCHAI* chai = nullptr;
};

void BM_IdleSchedulerPass (benchmark::State& state)
{
    SteppedClock clock;
    CPMGR::CTestNetworkManager manager;
    manager.Start();
    CPMGR::CLocalManagerScript script (manager);
    auto* chai = CPCHAI::CComputerCHAI::Create (Options (manager.GetPort(), &clock));
    chai->Connect();
    // Connected and settled: the CHAI thread takes the manager's answers, then stands aside.
    while (! chai->IsConnected())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // Forty steps of 50 ms move the CHAI's clock on by 2 seconds, while the sleeps take only some
    // 40 ms of real time and let its thread run in between.
    for (int i = 0; i < 40; ++i)
    {
        clock.now += 50000;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // With the CHAI's thread stopped, the passes below are driven by the benchmark's thread.
    chai->GetThread().Stop();
    for (auto _ : state)
    {
        clock.now += 50000; // every pass a full scheduler run
        chai->OnIdle();
    }
    chai->Shutdown();
}
BENCHMARK (BM_IdleSchedulerPass)->Unit (benchmark::kMicrosecond);

void BM_PassOverSixteenContainers (benchmark::State& state)
{
    SteppedClock clock;
    // Connect is never called here; the containers reach the link only through PushReceived.
    auto* chai = CPCHAI::CComputerCHAI::Create (Options (1, &clock));
    chai->GetThread().Stop();
    CPG::CTCPIPMessageLinkCHAI* link = chai->GetLink();
    std::vector<CPG::CCPContainerMessageBlob*> blobs;
    // The index becomes the warning code, so the sixteen containers carry the codes 0 to 15.
    for (std::uint16_t i = 0; i < 16; ++i)
    {
        const auto bytes = WarningPayload (i);
        auto* blob = new CPG::CCPContainerMessageBlob();
        blob->Assign (bytes.data(), (std::uint32_t)bytes.size());
        // The same sixteen blobs are pushed again in each iteration; the references made here are
        // dropped after the loop.
        blobs.push_back (blob);
    }
    for (auto _ : state)
    {
        // Filling the queue and stepping the clock stay out of the measurement, which covers
        // OnProcess alone.
        state.PauseTiming();
        for (auto* blob : blobs)
            link->PushReceived (blob);
        clock.now += 50000;
        state.ResumeTiming();
        chai->OnProcess();
    }
    for (auto* blob : blobs)
        blob->Release();
    chai->Shutdown();
}
BENCHMARK (BM_PassOverSixteenContainers)->Unit (benchmark::kMicrosecond);

// Containers the manager writes, dispatched by the CHAI thread as they arrive.
void BM_ContainersPerSecondThroughDispatch (benchmark::State& state)
{
    ConnectedCHAI connected;
    CPMGR::CTestNetworkManager& manager = connected.manager;
    CPCHAI::CComputerCHAI* chai = connected.chai;

    const std::size_t batch = 64;
    std::vector<std::vector<std::uint8_t>> payloads (batch, WarningPayload (1));
    std::uint64_t sent = 0;
    for (auto _ : state)
    {
        manager.SendPayloads (payloads);
        sent += batch;
        // Both numbers count from the start, not per batch: in the third iteration the loop waits
        // until 192 containers have been dispatched. Yielding instead of sleeping keeps a sleep's
        // granularity out of the time.
        while (chai->GetPort().GetDispatchedCount() < sent)
            std::this_thread::yield();
    }
    state.counters["containers_per_s"] = benchmark::Counter ((double)sent, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ContainersPerSecondThroughDispatch)->UseRealTime()->Unit (benchmark::kMillisecond);

// Keeps the longest time between two timer calls. A last of 0 means there was no call yet, so the
// first one only sets the starting point. Calls at 5000, 6000 and 9500 us leave longest at 3500.
struct GapRecorder : CPNS::ICHAI_Timer_NotificationHandler
{
    void OnTimer (CPNS::ICHAI*, CPNS::ITimer*, std::uint64_t) override
    {
        const std::uint64_t now = vimo::posix::monotonicMicroseconds();
        if (last != 0 && now - last > longest)
            longest = now - last;
        last = now;
    }
    std::uint64_t last = 0;
    std::uint64_t longest = 0;
};

// A 1 ms timer fires at every scheduler run; its longest gap is the scheduler's.
void BM_SchedulerGapUnderLoad (benchmark::State& state)
{
    ConnectedCHAI connected;
    CPMGR::CTestNetworkManager& manager = connected.manager;
    CPCHAI::CComputerCHAI* chai = connected.chai;
    GapRecorder gaps;
    CPNS::ITimer* timer = chai->CreateTimer (&gaps);
    timer->StartTimer (1, false);

    std::vector<std::vector<std::uint8_t>> payloads (200, WarningPayload (1));
    std::uint64_t longest = 0;
    for (auto _ : state)
    {
        // Each iteration sends for half a second, 2 seconds over the four. The time is checked
        // between batches of 200, so the last batch may run past the end.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (500);
        while (std::chrono::steady_clock::now() < end)
            manager.SendPayloads (payloads);
        // The timer's callback writes these plain fields, so they are read and reset under the
        // CHAI's lock. Its last call time is left alone, so a gap that spans two iterations still
        // counts in full.
        chai->CHAILock();
        longest = std::max (longest, gaps.longest);
        gaps.longest = 0;
        chai->CHAIUnlock();
    }
    state.counters["longest_gap_ms"] = (double)longest / 1000.0;
    state.counters["dispatched"] = (double)chai->GetPort().GetDispatchedCount();
}
BENCHMARK (BM_SchedulerGapUnderLoad)->Iterations (4)->UseRealTime()->Unit (benchmark::kMillisecond);

// The shipped pauses included: two disconnects of 500 ms each.
void BM_Shutdown (benchmark::State& state)
{
    CPMGR::CTestNetworkManager manager;
    manager.Start();
    CPMGR::CLocalManagerScript script (manager);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The disconnect pause keeps its default here, unlike in Options, because it is part of
        // what is measured.
        CPCHAI::CCHAIOptions options;
        options.port = manager.GetPort();
        // Each iteration needs a new CHAI, since the timed Shutdown ends the one before; creating
        // and connecting it is not timed.
        auto* chai = CPCHAI::CComputerCHAI::Create (options);
        chai->Connect();
        state.ResumeTiming();
        chai->Shutdown();
    }
}
// Wall time is essential: the pauses are spent waiting and would hardly show up as CPU time.
BENCHMARK (BM_Shutdown)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
