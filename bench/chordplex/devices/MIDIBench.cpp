// The MIDI translation paths. Message to MIDI, alone and through the sinks
// with their timed calls, must not allocate: a global allocation counter
// reports allocations per message (expected 0). MIDI to
// messages is measured on one second of a full DIN link, 3,125 bytes of
// notes, controllers and pitch bend with running status; "core_percent" is
// the share of one core that second of input costs (budget: under 1).

#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IBaseMessage.h"
#include "chordplex/devices/IMIDIStreamTarget.h"
#include "chordplex/devices/MIDISinks.h"
#include "chordplex/devices/MIDIStreamParser.h"
#include "chordplex/devices/MessageToMIDI.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// Counts for the whole process and all threads, so a benchmark takes the difference between two
// readings. Its constant initialisation means that allocations made by other static initialisers
// already find it valid.
std::atomic<std::uint64_t> g_Allocations{0};
}

// The replacements pair malloc with free; the compiler cannot see that across them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size)
{
    // Relaxed order is enough: only the total matters, and no other data is published through it.
    g_Allocations.fetch_add (1, std::memory_order_relaxed);
    // malloc (0) may return null, which would look like a failure here, so a request for zero
    // bytes asks for one.
    if (void* p = std::malloc (size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size)
{
    // Forwards to the single-object form, so an array allocation is counted once.
    return operator new (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // Has its own malloc call because the throwing form would turn a failure into an exception;
    // here the caller gets null.
    g_Allocations.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size != 0 ? size : 1);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
// The size is ignored, since free needs only the pointer. The sized forms are replaced as well so
// that every block from malloc goes back through free.
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
#pragma GCC diagnostic pop

namespace
{

class BareCore : public CPCHAI::CCHAICore
{
public:
    BareCore() : CCHAICore (CPCHAI::CCHAIOptions{}, nullptr) {}
    ~BareCore() override = default;
};

// Built on first use and deliberately never deleted, so messages and sinks can refer to it until
// the process ends with no destruction order to respect. Benchmarks reach it during their setup,
// which keeps its own allocations out of their counts.
BareCore& Core()
{
    static BareCore* core = new BareCore();
    return *core;
}

// Counts what it is given and lets every message go.
class CountingTarget : public CPCHAI::IMIDIStreamTarget
{
public:
    // Returns 0 as success without keeping or releasing the message, so the caller's references
    // are unchanged.
    std::uint32_t SendChannelMessage (std::uint8_t, CPNS::IBaseMessage*, bool, bool) override
    {
        ++messages;
        return 0;
    }
    std::uint32_t SendSystemMessage (CPNS::IBaseMessage*, bool, bool) override
    {
        ++messages;
        return 0;
    }
    void SendClockTick() override {}
    void SendClockCommand (std::uint32_t) override {}
    void SendClockPosition (std::uint32_t) override {}
    void StartSysexTimer() override {}
    void StopSysexTimer() override {}
    // A fixed time: to anything that compares two readings, no time passes between bytes.
    std::uint32_t NowMs() override { return 1000; }

    std::uint64_t messages = 0;
};

// Returns one event, two modifiers and one selector. The caller owns a reference to each and has
// to release it.
std::vector<CPNS::IBaseMessage*> SampleMessages()
{
    std::vector<CPNS::IBaseMessage*> messages;
    auto* note = CPCHAI::CAppEventMessage::Create (&Core());
    note->SetGate (16);
    note->SetMIDINote (60);
    note->SetMIDIImpulse (100);
    messages.push_back (note);
    auto* bend = CPCHAI::CAppModifierMessage::Create (&Core());
    bend->SetNumber (0x81);
    bend->SetRawValue (0x8000);
    messages.push_back (bend);
    auto* fine = CPCHAI::CAppModifierMessage::Create (&Core());
    fine->SetNumber (7);
    fine->SetSourceType (1);
    fine->SetRawValue (0x1234);
    messages.push_back (fine);
    auto* program = CPCHAI::CAppSelectorMessage::Create (&Core());
    program->SetNumber (0x160);
    program->SetValue (12);
    messages.push_back (program);
    return messages;
}

void BM_MessageToMIDI (benchmark::State& state)
{
    const auto messages = SampleMessages();
    std::uint64_t bytes = 0;
    std::size_t next = 0;
    // Read after the samples exist, so that creating them is not counted.
    const std::uint64_t before = g_Allocations.load();
    for (auto _ : state)
    {
        // Constructed afresh for each message, so an allocation made by the buffer itself would
        // show in the result too.
        CPCHAI::CMessageToMIDI::Buffer out;
        bytes += CPCHAI::CMessageToMIDI::EncodeChannel (3, *messages[next], out);
        benchmark::DoNotOptimize (out);
        // Cycles through the four samples, so the result is an average over the mix: one
        // allocation for just one kind of message would show as about 0.25.
        next = (next + 1) % messages.size();
    }
    state.counters["allocations_per_message"] =
        benchmark::Counter ((double)(g_Allocations.load() - before) / (double)state.iterations());
    benchmark::DoNotOptimize (bytes);
    for (auto* message : messages)
        message->Release();
}
BENCHMARK (BM_MessageToMIDI);

// Adds up the lengths it is handed, which gives the benchmark a result to keep alive without
// storing any MIDI data.
class NullSink : public CPNS::ICP2MIDILocalDevice_NotificationHandler
{
public:
    void OnCP2MIDI_Data (CPNS::IBaseLocalDevice*, std::uint32_t length, const std::uint8_t*,
                         const CPNS::Endpoint&) override
    {
        bytes += length;
    }
    void OnCP2MIDI_Sysex (CPNS::IBaseLocalDevice*, bool, std::uint32_t size, const std::uint8_t*,
                          const CPNS::Endpoint&) override
    {
        bytes += size;
    }
    std::uint64_t bytes = 0;
};

// What a device does with a message on a channel input: the sinks' side, timed callbacks included.
void BM_MessageToSinks (benchmark::State& state)
{
    const auto messages = SampleMessages();
    // Declared before sinks and therefore destroyed after it, so the registered handler outlives
    // the object that calls it.
    NullSink sink;
    CPCHAI::CMIDISinks sinks (nullptr, &Core().GetCerbere().GetCallbackRecord());
    sinks.Register (&sink);
    std::size_t next = 0;
    // Taken after Register, so what registration allocates is left out.
    const std::uint64_t before = g_Allocations.load();
    for (auto _ : state)
    {
        sinks.OnMessage (3, *messages[next], false, 1000);
        next = (next + 1) % messages.size();
    }
    state.counters["allocations_per_message"] =
        benchmark::Counter ((double)(g_Allocations.load() - before) / (double)state.iterations());
    benchmark::DoNotOptimize (sink.bytes);
    for (auto* message : messages)
        message->Release();
}
BENCHMARK (BM_MessageToSinks);

// One second of a saturated DIN link: 3,125 bytes.
std::vector<std::uint8_t> OneSecondOfMIDI()
{
    std::vector<std::uint8_t> stream;
    std::uint8_t step = 0;
    // Each pass adds 5 + 5 + 4 = 14 bytes. After 223 passes there are 3,122, so a 224th runs and
    // brings the stream to 3,136. step therefore ends at 224 and never wraps.
    while (stream.size() < 3125)
    {
        const auto channel = (std::uint8_t) (step % 4);
        // One status byte serves two notes: velocity 100 starts the note, and velocity 0 under
        // running status ends it. Step 5 gives 0x91, 53, 100, 53, 0.
        stream.insert (stream.end(), {(std::uint8_t) (0x90 | channel), (std::uint8_t) (48 + step % 24), 100,
                                      (std::uint8_t) (48 + step % 24), 0});
        // Two controllers share one status byte: number 1 follows the step and number 7 stays at
        // 90.
        stream.insert (stream.end(), {(std::uint8_t) (0xB0 | channel), 1, (std::uint8_t) (step & 0x7F), 7, 90});
        // The bend's low seven bits stay 0 and the step moves the high seven. The closing 0xF8 is
        // MIDI's one-byte timing clock; CountingTarget does not count clock ticks.
        stream.insert (stream.end(), {(std::uint8_t) (0xE0 | channel), 0, (std::uint8_t) (step & 0x7F), 0xF8});
        ++step;
    }
    // Cuts the last 11 bytes. What remains of the final pass is 3 bytes, a complete note-on, so
    // the stream does not end inside a message.
    stream.resize (3125);
    return stream;
}

void BM_DINSecondToMessages (benchmark::State& state)
{
    const auto stream = OneSecondOfMIDI();
    CountingTarget target;
    // One parser serves all iterations, so its state carries over from the end of one second to
    // the start of the next. The stream opens with a status byte and does not depend on running
    // status left behind.
    CPCHAI::CMIDIStreamParser parser (&Core(), target);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::size_t at = 0;
        while (at < stream.size())
        {
            std::uint16_t consumed = 0;
            // The length parameter is 16 bits wide; the 3,125 bytes fit. Translate may take only
            // part of the input, and consumed tells where the next call starts.
            parser.Translate ((std::uint16_t) (stream.size() - at), stream.data() + at, true, &consumed);
            // If nothing was consumed, at jumps past the end, which ends the pass instead of
            // offering the same bytes forever.
            at += consumed != 0 ? consumed : stream.size();
        }
    }
    // Each iteration is one second of input: its time in seconds, as a percentage of one core.
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    // If an iteration takes 5 ms, this gives 0.005 * 100 = 0.5 percent.
    state.counters["core_percent"] = spent.count() / (double)state.iterations() * 100.0;
    state.counters["messages"] = benchmark::Counter ((double)target.messages / (double)state.iterations());
}
BENCHMARK (BM_DINSecondToMessages);

} // namespace

// Supplies main for the program. The BENCHMARK lines register their functions during static
// initialisation, before main runs them.
BENCHMARK_MAIN();
