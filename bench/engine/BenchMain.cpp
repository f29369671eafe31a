#include "BenchPeers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

// Google Benchmark's own main, except that a run that found a fault (a lost or
// reordered value) makes the binary fail, not only print an error line.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::AddCustomContext ("load average at start", vimo::bench::loadAverageText());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int failed = vimo::bench::failedRuns().load();
    if (failed > 0)
        std::fprintf (stderr, "%d benchmark run(s) found a fault; see the errors above\n", failed);
    return failed > 0 ? 1 : 0;
}
