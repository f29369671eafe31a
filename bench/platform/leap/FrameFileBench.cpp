#include "platform/leap/Controller.h"
#include "platform/leap/FrameFile.h"
#include "platform/leap/Listener.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
// A file written once per benchmark and removed afterwards.
class BenchFile
{
public:
    explicit BenchFile (const std::string& contents)
    {
        char pattern[] = "/tmp/frames-bench-XXXXXX";
        const int fd = ::mkstemp (pattern);
        ::close (fd);
        path = pattern;
        std::ofstream (path, std::ios::binary) << contents;
        bytes = (std::int64_t)contents.size();
    }
    ~BenchFile() { std::remove (path.c_str()); }

    std::string path;
    std::int64_t bytes = 0;
};

void load (benchmark::State& state, const BenchFile& file)
{
    for (auto _ : state)
    {
        Leap::FrameFile result;
        std::string error;
        benchmark::DoNotOptimize (Leap::FrameFile::load (file.path, result, error));
        state.counters["problemsKept"] = (double)result.getProblems().size();
        state.counters["events"] = (double)result.getEvents().size();
    }
    state.SetBytesProcessed (state.iterations() * file.bytes);
}

// Just under the size limit, every line bad: what a wrong file costs at start-up.
void BM_FrameFileAllLinesBad (benchmark::State& state)
{
    std::string text;
    text.reserve (63u * 1024 * 1024);
    while (text.size() < 63u * 1024 * 1024)
        text += "x\n";
    static const BenchFile file (text);
    load (state, file);
}
BENCHMARK (BM_FrameFileAllLinesBad)->Unit (benchmark::kMillisecond);

// Ten minutes of two hands at 110 frames a second.
void BM_FrameFileRecordedFrames (benchmark::State& state)
{
    const std::string hand = " L -150 250 50 0 0.2 -1 0.3 -1 0 5 0 -0.78 0 -0.62 1 -0.3 0 -0.95 2 0 0 -1 3 0.3 0 "
                             "-0.95 4 0.56 0 -0.83";
    std::string text;
    for (int i = 0; i < 66000; ++i)
        text += "frame " + std::to_string (1000000 + i * 9091) + " 2 1" + hand + " 2" + hand + " 0\n";
    static const BenchFile file (text);
    load (state, file);
}
BENCHMARK (BM_FrameFileRecordedFrames)->Unit (benchmark::kMillisecond);

// Stamps each frame as the device thread plays it.
class StampingListener : public Leap::Listener
{
public:
    explicit StampingListener (std::size_t capacity) : stamps (capacity) {}

    void onFrame (const Leap::Controller&) override
    {
        const auto n = count.load();
        if (n < stamps.size())
            stamps[n] = std::chrono::steady_clock::now();
        count = n + 1;
    }

    std::vector<std::chrono::steady_clock::time_point> stamps;
    std::atomic<std::size_t> count{0};
};

// How late the device thread plays a recorded file's frames at 110 a second:
// each frame's delay against its time in the file, less the smallest delay
// of the run (the start itself is not known here), so a lower bound.
void BM_RecordedFramePlaybackLateness (benchmark::State& state)
{
    constexpr int frames = 220;
    std::string text = "connect 0\n";
    for (int i = 1; i <= frames; ++i)
        text += "frame " + std::to_string (i * 9091) + " 0 0\n";

    for (auto _ : state)
    {
        StampingListener listener (frames);
        {
            Leap::Controller controller (
                std::make_unique<Leap::FrameFileSource> (Leap::FrameFile::parseText (text), "bench"));
            controller.addListener (listener);
            while (listener.count < (std::size_t)frames)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            controller.removeListener (listener);
        }

        std::vector<double> delayUs;
        for (int i = 0; i < frames; ++i)
            delayUs.push_back (
                std::chrono::duration<double, std::micro> (listener.stamps[(size_t)i] - listener.stamps[0]).count() -
                (double)i * 9091.0);
        const double least = *std::min_element (delayUs.begin(), delayUs.end());
        for (auto& d : delayUs)
            d -= least;
        std::sort (delayUs.begin(), delayUs.end());
        state.counters["late_p50_us"] = delayUs[delayUs.size() / 2];
        state.counters["late_p99_us"] = delayUs[delayUs.size() * 99 / 100];
        state.counters["late_max_us"] = delayUs.back();
        double load = 0.0;
        state.counters["load1"] = ::getloadavg (&load, 1) == 1 ? load : -1.0;
    }
}
BENCHMARK (BM_RecordedFramePlaybackLateness)
    ->Iterations (1)
    ->Repetitions (3)
    ->DisplayAggregatesOnly (true)
    ->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
