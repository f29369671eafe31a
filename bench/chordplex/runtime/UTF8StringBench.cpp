/*
 * Times CPNS::UTF8String at three jobs: growing by repeated appends, formatting mixed text and
 * numbers, and comparing. Append and compare have a std::string twin with the same arguments and
 * counters, so a change to one side must be made to the other. Each result goes through
 * DoNotOptimize, which keeps the compiler from dropping the work.
 */
#include "chordplex/runtime/UTF8String.h"

#include <benchmark/benchmark.h>

#include <string>

// std::string runs the same work beside each case as a baseline.
namespace
{
const char* const kPiece = "Gesture ";

void utf8StringAppendPieces (benchmark::State& state)
{
    const auto pieces = state.range (0);
    for (auto _ : state)
    {
        // Built anew in each pass, so the figure includes growth from empty and destruction.
        CPNS::UTF8String s;
        for (int64_t i = 0; i < pieces; ++i)
            s += kPiece;
        benchmark::DoNotOptimize (s.GetText());
    }
    // Counting appends makes the two arguments comparable per piece: 128 pieces of 8 bytes build a
    // text of 1024 bytes.
    state.SetItemsProcessed (state.iterations() * pieces);
}
BENCHMARK (utf8StringAppendPieces)->Arg (4)->Arg (128);

void stdStringAppendPieces (benchmark::State& state)
{
    const auto pieces = state.range (0);
    for (auto _ : state)
    {
        std::string s;
        for (int64_t i = 0; i < pieces; ++i)
            s += kPiece;
        benchmark::DoNotOptimize (s.data());
    }
    state.SetItemsProcessed (state.iterations() * pieces);
}
BENCHMARK (stdStringAppendPieces)->Arg (4)->Arg (128);

void utf8StringBuildDiagnosticText (benchmark::State& state)
{
    for (auto _ : state)
    {
        CPNS::UTF8String s ("device ");
        s.AppendHex16 (0x1234);
        s += " output ";
        s.AppendDecimal (17);
        s += " value ";
        s.AppendFloat (0.625f, 3);
        benchmark::DoNotOptimize (s.GetText());
    }
}
BENCHMARK (utf8StringBuildDiagnosticText);

void utf8StringCompare (benchmark::State& state)
{
    // Names that differ only in their last byte: the whole text is walked.
    const std::string base (state.range (0), 'n');
    // Built outside the loop, so only the comparison is timed.
    const CPNS::UTF8String a ((base + "a").c_str());
    const CPNS::UTF8String b ((base + "b").c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize (a.Compare (b));
    // Counts the shared prefix only: for argument 16 the texts hold 17 bytes, and 16 are counted
    // per pass.
    state.SetBytesProcessed (state.iterations() * state.range (0));
}
BENCHMARK (utf8StringCompare)->Arg (16)->Arg (256);

void stdStringCompare (benchmark::State& state)
{
    const std::string base (state.range (0), 'n');
    const std::string a = base + "a";
    const std::string b = base + "b";
    for (auto _ : state)
        benchmark::DoNotOptimize (a.compare (b));
    state.SetBytesProcessed (state.iterations() * state.range (0));
}
BENCHMARK (stdStringCompare)->Arg (16)->Arg (256);

void utf8StringCompareWithCText (benchmark::State& state)
{
    const CPNS::UTF8String a ("Right Hand Closed : Yaw Inclination");
    // Differs from a only in its last letter, so no earlier character settles the result.
    const char* b = "Right Hand Closed : Yaw Inclinatioo";
    for (auto _ : state)
        benchmark::DoNotOptimize (a.Compare (b));
}
BENCHMARK (utf8StringCompareWithCText);
} // namespace
