/*
 * Measures turning a container message into its byte blob and back, for a small container and a
 * nearly full one. One function fills the container, and two shared bodies time serialising and
 * parsing; thin wrappers choose the size. In those the container is filled once before the loop,
 * while the build benchmark refills it on every pass. Blobs are reference counted, and each one
 * obtained here is released here.
 */
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"

#include <benchmark/benchmark.h>

namespace
{
CPG::CCPMessage_APP_Generic* App (std::uint16_t size)
{
    // The caller passes the new message straight to AddMessage; nothing in this code releases it
    // afterwards.
    auto* message = new CPG::CCPMessage_APP_Generic (0x10003701);
    // size is the whole message, of which 8 bytes are not payload: 24 gives a payload of 16. It
    // must be at least 8, or the 16-bit result would wrap.
    message->SetPayloadLength ((std::uint16_t) (size - 8));
    return message;
}

// What an output sends: header word 0x3784, groups, source, one destination,
// then one 24-byte application message or, for a full container, 20-byte
// messages up to 1400 bytes and a 19-byte one that makes it 1420.
void FillOutputContainer (CPG::CCPContainerMessage& c, bool full)
{
    // Lets the same container be filled again and again, as the build benchmark does.
    c.Clear();
    c.SetHeaderWord (0x3784);
    c.SetCHAIGroups (1);
    c.SetSource (CPNS::Endpoint (0x10, 0x20, 1, 0, 3));
    c.AddSingleTarget (CPNS::Endpoint (0x30, 0x40, 2, 0, 0));
    if (! full)
    {
        c.AddMessage (App (24));
        return;
    }
    // The size is tested before each addition, so the loop overshoots 1400 by less than one
    // 20-byte message. A final total of 1420 means that it stops at 1401.
    while (c.GetConsolidatedSize() < 1400)
        c.AddMessage (App (20));
    c.AddMessage (App (19));
}

void SerialiseContainer (benchmark::State& state, bool full)
{
    CPG::CCPContainerMessage c;
    FillOutputContainer (c, full);
    for (auto _ : state)
    {
        CPG::CCPContainerMessageBlob* blob = c.SerializeToBlob();
        benchmark::DoNotOptimize (blob->GetBytes());
        blob->Release();
    }
    state.SetBytesProcessed ((std::int64_t)state.iterations() * c.GetConsolidatedSize());
    state.counters["bytes"] = c.GetConsolidatedSize();
}

void ParseContainer (benchmark::State& state, bool full)
{
    CPG::CCPContainerMessage source;
    FillOutputContainer (source, full);
    // This reference is held for the whole run, so the blob survives every pass that gives one
    // away.
    CPG::CCPContainerMessageBlob* blob = source.SerializeToBlob();
    CPG::CCPContainerMessage c;
    for (auto _ : state)
    {
        blob->AddRef(); // the container takes over one reference
        // Messages are deserialised only if attaching succeeded. c is reused, so replacing the
        // previous pass's contents is part of the measured time.
        const bool ok = c.AttachBlob (blob) && c.DeserializeMessages();
        benchmark::DoNotOptimize (ok);
    }
    state.SetBytesProcessed ((std::int64_t)state.iterations() * blob->GetLength());
    state.counters["bytes"] = blob->GetLength();
    c.Clear();
    blob->Release();
}

void serialiseTypicalOutputContainer (benchmark::State& state)
{
    SerialiseContainer (state, false);
}
void parseTypicalOutputContainer (benchmark::State& state)
{
    ParseContainer (state, false);
}
void serialiseFullContainer (benchmark::State& state)
{
    SerialiseContainer (state, true);
}
void parseFullContainer (benchmark::State& state)
{
    ParseContainer (state, true);
}

// Build as the send path does: clear, header, destination, one message, blob.
void buildAndSerialiseTypicalOutputContainer (benchmark::State& state)
{
    CPG::CCPContainerMessage c;
    for (auto _ : state)
    {
        FillOutputContainer (c, false);
        CPG::CCPContainerMessageBlob* blob = c.GetBlob();
        benchmark::DoNotOptimize (blob->GetBytes());
        blob->Release();
    }
}

BENCHMARK (serialiseTypicalOutputContainer);
BENCHMARK (parseTypicalOutputContainer);
BENCHMARK (buildAndSerialiseTypicalOutputContainer);
BENCHMARK (serialiseFullContainer);
BENCHMARK (parseFullContainer);
} // namespace
