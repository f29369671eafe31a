/*
 * Times a message link against a manager in the same process over loopback, for throughput and for
 * latency in each direction. Towards the manager, a handler on its side counts arriving frames and
 * the benchmark spins on that count. Towards the link, ready-encoded frames are written raw and
 * the benchmark watches or drains the link's receive queue. Each benchmark builds its own
 * connected pair and skips itself if that fails.
 */
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/FrameEncoder.h"
#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// A link connected to an in-process manager over loopback.
struct LinkedPair
{
    LinkedPair()
    {
        CPMGR::CTestNetworkManager::Options options;
        options.keepPayloads = false;
        manager = std::make_unique<CPMGR::CTestNetworkManager> (options);
        // Installed before Start, so the first frame is already counted. The release increment
        // pairs with the acquire loads in the benchmarks. The handler captures this, so the pair
        // must stay where it was built.
        manager->SetFrameHandler ([this] (CPMGR::CTestNetworkManager&, const CPMGR::SReceivedFrame&)
                                  { received.fetch_add (1, std::memory_order_release); });
        // The steps run in order and stop at the first failure, leaving ok false. The port is
        // asked for only once the manager has started, and the last step waits up to five seconds
        // for it to accept the connection.
        ok = manager->Start() && link.Init (&event, manager->GetPort(), "CHAI TCPIPLink", nullptr) == 0 &&
             link.Connect() == 0 && manager->WaitForAccepted (1, std::chrono::seconds (5));
    }

    ~LinkedPair() { link.Disconnect(); }

    // Takes blobs until Receive returns non-zero, releasing each one, and returns how many there
    // were. It may return 0, so callers that expect frames call it in a loop.
    std::uint32_t Drain()
    {
        std::uint32_t taken = 0;
        CPG::CCPContainerMessageBlob* blob = nullptr;
        while (link.Receive (blob) == 0)
        {
            blob->Release();
            ++taken;
        }
        return taken;
    }

    // The link is given this event's address in Init. Declared before the link, it is destroyed
    // after it.
    CPG::CMACEvent event{false, "BenchOwner"};
    CPG::CTCPIPMessageLinkCHAI link;
    std::unique_ptr<CPMGR::CTestNetworkManager> manager;
    std::atomic<std::uint64_t> received{0};
    bool ok = false;
};

// The caller owns the returned reference and releases it when its sends are done.
CPG::CCPContainerMessageBlob* MakeBlob (std::size_t size)
{
    std::vector<std::uint8_t> bytes (size, 0x5A);
    auto* blob = new CPG::CCPContainerMessageBlob();
    blob->Assign (bytes.data(), (std::uint32_t)size);
    return blob;
}

// Encodes one frame and repeats its bytes, giving frames * (payloadSize + kFrameOverhead) bytes in
// all. Doing this before the loop keeps encoding out of the receive timings.
std::vector<std::uint8_t> EncodedRun (std::size_t payloadSize, std::size_t frames)
{
    const std::vector<std::uint8_t> payload (payloadSize, 0x33);
    std::vector<std::uint8_t> frame (payloadSize + CPG::kFrameOverhead);
    CPG::CFrameEncoder::Encode (payload.data(), (std::uint32_t)payloadSize, frame.data(), frame.size());
    std::vector<std::uint8_t> run;
    for (std::size_t i = 0; i < frames; ++i)
        run.insert (run.end(), frame.begin(), frame.end());
    return run;
}

// Sorts the samples in place and reads by index: of 200 samples, p50 is element 100 and p99
// element 198. No samples, no counters.
void ReportPercentiles (benchmark::State& state, std::vector<double>& microseconds)
{
    if (microseconds.empty())
        return;
    std::sort (microseconds.begin(), microseconds.end());
    state.counters["p50_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[std::min (microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

// Link's Send to the manager, one way, frames per second.
void linkSendFramesOneWay (benchmark::State& state)
{
    LinkedPair pair;
    if (! pair.ok)
    {
        state.SkipWithError ("no loopback connection");
        return;
    }
    auto* blob = MakeBlob ((std::size_t)state.range (0));
    constexpr int kBurst = 256;
    std::uint64_t sent = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBurst; ++i)
            benchmark::DoNotOptimize (pair.link.Send (blob));
        sent += kBurst;
    }
    // Waits until the manager has counted as many frames as were sent. This comes after the timed
    // loop, so the rate reflects the time spent in Send, not the last frames' arrival.
    while (pair.received.load (std::memory_order_acquire) < sent)
    {
    }
    blob->Release();
    state.SetItemsProcessed ((std::int64_t)sent);
    state.SetBytesProcessed ((std::int64_t) (sent * (std::uint64_t)state.range (0)));
}
BENCHMARK (linkSendFramesOneWay)->Arg (64)->Arg (1488)->UseRealTime();

// Manager to the link's queue, one way: frames per second the reader cuts and queues.
void linkReceiveFramesOneWay (benchmark::State& state)
{
    LinkedPair pair;
    if (! pair.ok)
    {
        state.SkipWithError ("no loopback connection");
        return;
    }
    constexpr std::size_t kRun = 1000; // below the 2048 the queue keeps
    const auto run = EncodedRun ((std::size_t)state.range (0), kRun);
    std::uint64_t frames = 0;
    for (auto _ : state)
    {
        pair.manager->SendRaw (run);
        std::size_t taken = 0;
        // Part of the timed loop: a pass ends only when all 1,000 frames have been taken, so the
        // next run starts with an empty queue.
        while (taken < kRun)
            taken += pair.Drain();
        frames += kRun;
    }
    state.SetItemsProcessed ((std::int64_t)frames);
    state.SetBytesProcessed ((std::int64_t) (frames * (std::uint64_t)state.range (0)));
}
BENCHMARK (linkReceiveFramesOneWay)->Arg (64)->Arg (1488)->UseRealTime();

// From the link's Send to the payload complete at the manager.
void linkSendToManagerLatency (benchmark::State& state)
{
    LinkedPair pair;
    if (! pair.ok)
    {
        state.SkipWithError ("no loopback connection");
        return;
    }
    auto* blob = MakeBlob (64);
    std::vector<double> samples;
    for (auto _ : state)
    {
        // Every earlier frame has been counted by now, so a count one higher can only mean the
        // frame about to be sent.
        const std::uint64_t target = pair.received.load (std::memory_order_acquire) + 1;
        const auto before = Clock::now();
        pair.link.Send (blob);
        while (pair.received.load (std::memory_order_acquire) < target)
        {
        }
        samples.push_back (std::chrono::duration<double, std::micro> (Clock::now() - before).count());
    }
    blob->Release();
    ReportPercentiles (state, samples);
}
BENCHMARK (linkSendToManagerLatency)->UseRealTime();

// From the manager's write to the payload queued in the link for its owner.
void managerSendToLinkQueuedLatency (benchmark::State& state)
{
    LinkedPair pair;
    if (! pair.ok)
    {
        state.SkipWithError ("no loopback connection");
        return;
    }
    const auto frame = EncodedRun (64, 1);
    std::vector<double> samples;
    for (auto _ : state)
    {
        const auto before = Clock::now();
        pair.manager->SendRaw (frame);
        // Watches the queue size instead of calling Receive, so the sample ends when the frame is
        // queued and leaves out the cost of taking it.
        while (pair.link.GetReceiveQueueSize() == 0)
        {
        }
        samples.push_back (std::chrono::duration<double, std::micro> (Clock::now() - before).count());
        // Empties the queue after the sample is stored; otherwise the next pass would find it
        // non-empty at once and record almost no delay.
        pair.Drain();
    }
    ReportPercentiles (state, samples);
}
BENCHMARK (managerSendToLinkQueuedLatency)->UseRealTime();
} // namespace
