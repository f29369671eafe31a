#include "platform/leap/FrameFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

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
} // namespace

BENCHMARK_MAIN();
