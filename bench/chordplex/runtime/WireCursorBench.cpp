/*
 * Times 32 words written to a stack buffer and read back.
 */
#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <benchmark/benchmark.h>

namespace
{
void writeThenReadThirtyTwoWords (benchmark::State& state)
{
    // Exactly 32 words of 4 bytes.
    std::uint8_t buffer[128];
    for (auto _ : state)
    {
        CPG::CWireWriter w (buffer, sizeof buffer);
        for (std::uint32_t i = 0; i < 32; ++i)
            w.WriteU32 (i);
        CPG::CWireReader r (buffer, w.Position());
        std::uint32_t sum = 0, v = 0;
        // The reader spans only the written bytes, so running out ends the loop.
        while (r.ReadU32 (v))
            sum += v;
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (writeThenReadThirtyTwoWords);
} // namespace

BENCHMARK_MAIN();
