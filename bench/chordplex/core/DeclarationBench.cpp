// How long declaring N local devices holds the CHAI's API lock (the fixed
// 3 ms pause per device included), and how long a send from another thread
// waits behind it: the wait a gesture value can meet during a re-declaration.

#include "chordplex/core/CHAIOptions.h"
#include "chordplex/core/ComputerCHAI.h"
#include "platform/posix/MonotonicClock.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
void BM_RedeclareDevices (benchmark::State& state)
{
    const auto devices = (std::uint16_t)state.range (0);
    CPMGR::CTestNetworkManager manager;
    manager.Start();
    CPMGR::CLocalManagerScript script (manager);
    CPCHAI::CCHAIOptions options;
    options.port = manager.GetPort();
    options.disconnectPauseMs = 0; // the declaration pause stays the shipped 3 ms
    auto* chai = CPCHAI::CComputerCHAI::Create (options);
    for (std::uint16_t i = 0; i < devices; ++i)
        chai->AddLocalDevice ((std::uint16_t) (10 + i), 1, 1, 0, 0, "VIMO");
    chai->Connect();
    while (! chai->IsConnected())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // The re-declaration that follows the connection ends inside this pass.
    chai->CHAILock();
    chai->CHAIUnlock();

    std::atomic<bool> sending{true};
    std::atomic<std::uint64_t> longestWait{0};
    // The gesture thread's side: one send after another, each timed.
    std::thread gesture (
        [&]
        {
            while (sending.load())
            {
                const std::uint64_t start = vimo::posix::monotonicMicroseconds();
                chai->SetFitness (1);
                const std::uint64_t waited = vimo::posix::monotonicMicroseconds() - start;
                if (waited > longestWait.load())
                    longestWait = waited;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    std::uint64_t held = 0;
    for (auto _ : state)
    {
        const std::uint64_t start = vimo::posix::monotonicMicroseconds();
        chai->RedeclareDevices();
        held += vimo::posix::monotonicMicroseconds() - start;
        // Room for the waiting send before the next round takes the lock again.
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        state.ResumeTiming();
    }
    sending = false;
    gesture.join();

    // Every root is re-declared, the CHAI's own device too.
    const double perDevice = (double)held / (double)state.iterations() / (devices + 1) / 1000.0;
    state.counters["lock_ms_per_device"] = perDevice;
    state.counters["own_work_ms_per_device"] = perDevice - CPCHAI::CCHAIOptions::kDefaultDeclarationPauseMs;
    state.counters["longest_send_wait_ms"] = (double)longestWait.load() / 1000.0;
    chai->Shutdown();
}
BENCHMARK (BM_RedeclareDevices)
    ->Arg (1)
    ->Arg (2)
    ->Arg (40)
    ->Iterations (5)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
} // namespace
