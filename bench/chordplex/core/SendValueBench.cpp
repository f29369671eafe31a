// One controller value from SendValue to the socket write: its latency
// (p50 and p99 over the run) on an idle CHAI and on one whose thread is busy
// dispatching containers the manager pours in, and the values per second.

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAIOptions.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include "bench/chordplex/core/BenchDevice.h"
#include "bench/chordplex/core/WarningPayload.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// A connected CHAI with one output whose controller is assigned and whose
// destination is reachable.
struct AssignedController
{
    AssignedController()
    {
        // Each step needs the one before it: the output makes the controller, and the destination
        // has to be added and marked reachable before a value can go out. Assign comes last.
        output = device->CreateOutput ("Out", CPCHAI::COutput::kSingleDestination);
        controller = dynamic_cast<CPCHAI::CController*> (output->CreateController ("Data", 0x1003, 0, 0, 0));
        const CPNS::Endpoint peer (CPNS::DeviceID (0x2222, 0x10, 5, 0), 3);
        output->AddDestination (peer);
        // MarkEndpointReachable is called with the CHAI lock held; the other setup calls here are
        // made without it.
        chai->CHAILock();
        device->MarkEndpointReachable (peer, false, false);
        chai->CHAIUnlock();
        controller->Assign (CPCHAI::CControllerAssignment (1, 0x20, 0, 3, 0xFFFF, 0));
    }
    CPBench::BenchDevice bench;
    // The manager, chai and device members are taken out of bench by their initialisers. Members
    // are initialised in declaration order, so bench has to stay first.
    CPMGR::CTestNetworkManager& manager = bench.manager;
    CPCHAI::CComputerCHAI* chai = bench.chai;
    CPCHAI::CBaseLocalDevice* device = bench.device;
    CPCHAI::COutput* output = nullptr;
    CPCHAI::CController* controller = nullptr;
};

// Sorts the caller's vector in place and picks by index: with 1,000 samples p50 is element 500 and
// p99 element 990; with a single sample both are element 0. An empty vector returns before any
// indexing and sets no counters.
void Percentiles (benchmark::State& state, std::vector<double>& micros, std::uint64_t failures)
{
    if (micros.empty())
        return;
    std::sort (micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min (micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["not_sent"] = (double)failures;
}

void SendValues (benchmark::State& state, bool busy)
{
    AssignedController fixture;
    std::atomic<bool> stop{false};
    std::thread flood;
    // An idle run leaves the thread object empty, which is why joinable is tested before the join
    // below.
    if (busy)
        flood = std::thread (
            [&]
            {
                // The 16 payloads are built once, on the flooding thread, so the loop does nothing
                // but send.
                const std::vector<std::vector<std::uint8_t>> payloads (16, CPBench::WarningPayload (1));
                while (! stop.load())
                    fixture.manager.SendPayloads (payloads);
            });

    std::vector<double> micros;
    // Room for 1,048,576 samples, so up to that count push_back never reallocates in the middle of
    // the run.
    micros.reserve (1 << 20);
    std::uint64_t failures = 0;
    // Wraps from 65535 back to 0 on long runs, so consecutive sends always carry different values.
    std::uint16_t value = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const std::uint32_t result = fixture.controller->SendValue (value++, 3);
        // The clock is read before push_back runs, so storing the sample is not part of the
        // latency it records.
        micros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        failures += result != 0 ? 1 : 0;
    }
    // The flag has to be set before the join, or the flooding loop would never end. The join has
    // to come before this function returns, because the thread uses stop and fixture by reference.
    stop = true;
    if (flood.joinable())
        flood.join();
    state.SetItemsProcessed ((std::int64_t)state.iterations());
    Percentiles (state, micros, failures);
}

void BM_SendValueIdleCHAI (benchmark::State& state)
{
    SendValues (state, false);
}
BENCHMARK (BM_SendValueIdleCHAI)->Unit (benchmark::kMicrosecond)->UseRealTime();

void BM_SendValueBusyCHAI (benchmark::State& state)
{
    SendValues (state, true);
}
BENCHMARK (BM_SendValueBusyCHAI)->Unit (benchmark::kMicrosecond)->UseRealTime();

} // namespace
