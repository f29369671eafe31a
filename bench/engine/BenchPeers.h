#pragma once

#include "engine/MidiDeviceSystem.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace vimo::bench
{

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

// A loopback UDP socket drained by its own thread, so the sender never meets
// a full buffer.
class LoopbackDrain
{
public:
    LoopbackDrain()
    {
        fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a));
        socklen_t len = sizeof (a);
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &len);
        port = ntohs (a.sin_port);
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

// Runs ours and the peer's side of the same work in turns, one timed run of
// each per iteration (the order swapped every time, so neither always runs on
// a warm cache), and reports each side's median and ours over the peer's.
inline void runInterleaved (benchmark::State& state, const std::function<void()>& ours,
                            const std::function<void()>& peer)
{
    using clock = std::chrono::steady_clock;
    auto timed = [] (const std::function<void()>& work)
    {
        const auto start = clock::now();
        work();
        return std::chrono::duration<double, std::micro> (clock::now() - start).count();
    };

    std::vector<double> oursUs, peerUs;
    bool oursFirst = true;
    for (auto _ : state)
    {
        if (oursFirst)
        {
            oursUs.push_back (timed (ours));
            peerUs.push_back (timed (peer));
        }
        else
        {
            peerUs.push_back (timed (peer));
            oursUs.push_back (timed (ours));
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
}

} // namespace vimo::bench
