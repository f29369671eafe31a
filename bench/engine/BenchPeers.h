#pragma once

#include "engine/MidiDeviceSystem.h"

#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vimo::bench
{

// Runs that found a fault; the binary's main fails when any did.
inline std::atomic<int>& failedRuns()
{
    static std::atomic<int> count{0};
    return count;
}

// Fails the run loudly: an error in place of its figures, and a failing exit.
inline void failRun (benchmark::State& state, const std::string& why)
{
    ++failedRuns();
    state.SkipWithError (why.c_str());
}

// The machine's load over 1, 5 and 15 minutes, to print beside the figures.
inline std::string loadAverageText()
{
    double load[3] = {0.0, 0.0, 0.0};
    if (::getloadavg (load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

inline double loadAverage1()
{
    double load = 0.0;
    return ::getloadavg (&load, 1) == 1 ? load : -1.0;
}

class DiscardingSink : public MidiOutputSink
{
public:
    void sendMessageNow (const juce::MidiMessage& m) override { benchmark::DoNotOptimize (m.getRawData()); }
};

// Only the virtual output exists, and it swallows every message.
class DiscardingMidiSystem : public MidiDeviceSystem
{
public:
    juce::Array<Device> getAvailableDevices() override { return {}; }
    std::unique_ptr<MidiOutputSink> openDevice (const juce::String&) override { return nullptr; }
    std::unique_ptr<MidiOutputSink> createVirtualOutput (const juce::String&) override
    {
        return std::make_unique<DiscardingSink>();
    }
};

// Binds the socket to a free port on 127.0.0.1 and returns that port.
inline int bindToLoopback (int fd)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a));
    socklen_t len = sizeof (a);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &len);
    return ntohs (a.sin_port);
}

// A loopback UDP socket drained by its own thread, so the sender never meets
// a full buffer.
class LoopbackDrain
{
public:
    LoopbackDrain()
    {
        fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        port = bindToLoopback (fd);
        timeval tv{0, 100000};
        ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        reader = std::thread (
            [this]
            {
                char buffer[2048];
                while (running)
                    if (::recv (fd, buffer, sizeof (buffer), 0) > 0)
                        ++received;
            });
    }

    ~LoopbackDrain()
    {
        running = false;
        reader.join();
        ::close (fd);
    }

    int port = 0;
    std::atomic<long> received{0};

private:
    int fd = -1;
    std::atomic<bool> running{true};
    std::thread reader;
};

// One float in an immediate bundle, as the OSC port sends it, through liblo.
inline void sendWithLiblo (lo_address target, const std::string& path, float x)
{
    lo_bundle bundle = lo_bundle_new (LO_TT_IMMEDIATE);
    lo_message message = lo_message_new();
    lo_message_add_float (message, x);
    lo_bundle_add_message (bundle, path.c_str(), message);
    lo_send_bundle (target, bundle);
    lo_bundle_free_recursive (bundle);
}

// Runs ours and the peer's side of the same work in turns, one timed run of
// each per iteration (the order swapped every time, so neither always runs on
// a warm cache), and reports each side's median and ours over the peer's.
inline void runInterleaved (benchmark::State& state, const std::function<void()>& ours,
                            const std::function<void()>& peer)
{
    using clock = std::chrono::steady_clock;
    auto threadCpuUs = []
    {
        timespec ts{};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
    };
    std::vector<double> oursUs, peerUs, oursCpuUs, peerCpuUs;
    auto timed = [&] (const std::function<void()>& work, std::vector<double>& wall, std::vector<double>& cpu)
    {
        const auto startCpu = threadCpuUs();
        const auto start = clock::now();
        work();
        wall.push_back (std::chrono::duration<double, std::micro> (clock::now() - start).count());
        cpu.push_back (threadCpuUs() - startCpu);
    };

    bool oursFirst = true;
    for (auto _ : state)
    {
        if (oursFirst)
        {
            timed (ours, oursUs, oursCpuUs);
            timed (peer, peerUs, peerCpuUs);
        }
        else
        {
            timed (peer, peerUs, peerCpuUs);
            timed (ours, oursUs, oursCpuUs);
        }
        oursFirst = ! oursFirst;
    }

    auto median = [] (std::vector<double>& v)
    {
        std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    if (oursUs.empty())
        return;
    const double oursMedian = median (oursUs);
    const double peerMedian = median (peerUs);
    state.counters["ours_us"] = oursMedian;
    state.counters["peer_us"] = peerMedian;
    state.counters["ratio"] = oursMedian / peerMedian;
    // Work done on this thread alone: the same ratio without the scheduler's share.
    const double oursCpu = median (oursCpuUs);
    const double peerCpu = median (peerCpuUs);
    state.counters["ours_cpu_us"] = oursCpu;
    state.counters["peer_cpu_us"] = peerCpu;
    state.counters["cpu_ratio"] = peerCpu > 0.0 ? oursCpu / peerCpu : 0.0;
}

} // namespace vimo::bench
