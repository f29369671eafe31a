// A pipe's send beside an output's, on the same work: 64 modifier messages
// into the pending container, then one flush to the socket. Both go through
// the one send path; the ratio shows what the pipe's own rules cost.

#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/Pipe.h"

#include "bench/chordplex/core/BenchDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kBatch = 64;

// A connected CHAI whose device has an output and a pipe, each sending to a reachable remote port.
struct OutputAndPipe
{
    OutputAndPipe()
    {
        output = device->CreateOutput ("Out", 0);
        pipe = dynamic_cast<CPCHAI::CPipe*> (device->AddPipe (false));
        const CPNS::DeviceID peer (0x2222, 0x10, 5, 0);
        output->AddDestination (CPNS::Endpoint (peer, 3));
        pipe->AddPeer (CPNS::Endpoint (peer, 0xFFFE));
        chai->CHAILock();
        device->MarkEndpointReachable (CPNS::Endpoint (peer, 0), false, false);
        message = CPCHAI::CAppModifierMessage::Create (chai);
        chai->CHAIUnlock();
    }
    ~OutputAndPipe() { message->Release(); }

    // Nanoseconds per message for one batch through `port`.
    template <typename Port> double Batch (Port& port, std::uint64_t& failures)
    {
        chai->CHAILock();
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            message->SetRawValue ((std::uint16_t)i);
            failures += port.SendMessage (message, false) != 0 ? 1 : 0;
        }
        failures += port.Flush() != 0 ? 1 : 0;
        const double ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count() / kBatch;
        chai->CHAIUnlock();
        return ns;
    }

    CPBench::BenchDevice bench;
    CPCHAI::CComputerCHAI* chai = bench.chai;
    CPCHAI::CBaseLocalDevice* device = bench.device;
    CPCHAI::COutput* output = nullptr;
    CPCHAI::CPipe* pipe = nullptr;
    CPCHAI::CAppModifierMessage* message = nullptr;
};

void BM_PipeBesideOutputSend (benchmark::State& state)
{
    OutputAndPipe fixture;
    double outputNs = 0;
    double pipeNs = 0;
    std::uint64_t failures = 0;
    for (auto _ : state)
    {
        outputNs += fixture.Batch (*fixture.output, failures);
        pipeNs += fixture.Batch (*fixture.pipe, failures);
    }
    const double n = (double)state.iterations();
    state.counters["output_ns_per_message"] = outputNs / n;
    state.counters["pipe_ns_per_message"] = pipeNs / n;
    state.counters["pipe_over_output"] = outputNs > 0 ? pipeNs / outputNs : 0;
    state.counters["not_sent"] = (double)failures;
    state.SetItemsProcessed ((std::int64_t)state.iterations() * 2 * kBatch);
}
BENCHMARK (BM_PipeBesideOutputSend)->Unit (benchmark::kMicrosecond)->UseRealTime();

} // namespace
