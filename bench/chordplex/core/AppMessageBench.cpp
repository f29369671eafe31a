// Inbound application messages: a received payload to its registered object
// for each kind, and a whole received container (parse, then the message
// with its time stamp, source and destinations). Each iteration also
// releases the object, as the dispatcher does after delivery. The budget is
// 20 us per message.

#include "chordplex/core/AppDataTransferMessage.h"
#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppMessageFactory.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Registers and releases messages; never runs its thread or connects.
class BareCore : public CPCHAI::CCHAICore
{
public:
    BareCore() : CCHAICore (CPCHAI::CCHAIOptions{}, nullptr) {}
    ~BareCore() override = default;
};

// The core is created on first use and never deleted, so all benchmarks share it and no destructor
// runs for it at exit.
BareCore& Core()
{
    static BareCore* core = new BareCore();
    return *core;
}

// Builds one filled message of the given kind, registered with the shared core. The caller must
// Release it. Kinds 0 to 4 have their own case and any other number gives the refresh message,
// which is how 5 gets there.
CPCHAI::CBaseAppMessage* Sample (int kind)
{
    BareCore* core = &Core();
    switch (kind)
    {
        case 0:
        {
            auto* m = CPCHAI::CAppModifierMessage::Create (core);
            m->SetNumber (3);
            m->SetRawValue (0x8000);
            return m;
        }
        case 1:
        {
            auto* m = CPCHAI::CAppSelectorMessage::Create (core);
            m->SetProportionalValue();
            m->SetValue (0x4000);
            return m;
        }
        case 2:
        {
            auto* m = CPCHAI::CAppTextMessage::Create (core);
            m->SetPassword (true);
            m->SetValue ("a text of some thirty-two bytes!");
            return m;
        }
        case 3:
        {
            auto* m = CPCHAI::CAppMIDISysex::Create (core);
            const std::vector<std::uint8_t> data (255, 0x11);
            m->SetBlock (0, 255, data.data());
            return m;
        }
        case 4:
        {
            auto* m = CPCHAI::CAppDataTransferMessage::Create (core);
            const std::vector<std::uint8_t> data (1024, 0x22);
            m->WriteSendBuffer (0, 1024, data.data());
            return m;
        }
        default:
        {
            CPNS::ParameterID parameter;
            // Four different bytes, so each part of the parameter ID has its own value.
            parameter.SetFromWireOrder (1, 2, 3, 4);
            return CPCHAI::CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
                core, parameter, CPNS::Value (0x1234, false), "Cutoff", 0);
        }
    }
}

// Indexed by kind, so the order must follow the cases in Sample, and the ranges given to
// DenseRange must stay within 0 to 5.
const char* const kNames[] = {"modifier", "selector", "text", "sysex 255", "data 1024", "refresh 0xC1"};

// A container addressed from one endpoint to two, with a time stamp, holding the sample.
CPG::CCPContainerMessageBlob* SampleBlob (int kind)
{
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (0x37A4 | CPG::CCPContainerMessage::timeBlock);
    container.SetSource (CPNS::Endpoint (0x11, 2, 3, 0, 4));
    // The count announced here matches the two AddDestination calls that follow.
    container.InitializeDestinations (2);
    container.AddDestination (CPNS::Endpoint (0x21, 1, 1, 0, 1));
    container.AddDestination (CPNS::Endpoint (0x22, 1, 1, 0, 2));
    container.SetTimeStampSystemTime (123456789);
    CPCHAI::CBaseAppMessage* message = Sample (kind);
    std::uint16_t size = 0;
    message->SerializeTo (container, size);
    // The message has been written into the container by now, so its object can go before the blob
    // is made.
    message->Release();
    // The caller gets a reference of its own and must Release the blob, as both benchmarks do
    // after their loops.
    return container.SerializeToBlob();
}

void BM_PayloadToObject (benchmark::State& state)
{
    const int kind = (int)state.range (0);
    CPG::CCPContainerMessageBlob* blob = SampleBlob (kind);
    CPG::CCPContainerMessage container;
    // One reference goes along with the container, the other stays with this function until the
    // Release at the end.
    blob->AddRef();
    container.AttachBlob (blob);
    // Parsing happens once, ahead of the loop, so only the factory and the Release are timed. The
    // container keeps the blob attached throughout, since the payload pointer taken below is used
    // in each iteration.
    container.DeserializeMessages();
    const auto* generic = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (container.GetMessages().GetFirst());
    const std::uint8_t* payload = generic->GetPayload();
    for (auto _ : state)
    {
        // The payload is passed as a begin pointer and a pointer one past its last byte.
        CPCHAI::CBaseAppMessage* message = CPCHAI::CAppMessageFactory::CreateFromPayload (
            &Core(), generic->GetKind(), payload, payload + generic->GetPayloadLength());
        benchmark::DoNotOptimize (message);
        message->Release();
    }
    state.SetLabel (kNames[kind]);
    // One item per iteration: the budget of 20 us corresponds to 50,000 items per second.
    state.SetItemsProcessed (state.iterations());
    blob->Release();
}
BENCHMARK (BM_PayloadToObject)->DenseRange (0, 5);

void BM_ReceivedContainerToObject (benchmark::State& state)
{
    const int kind = (int)state.range (0);
    CPG::CCPContainerMessageBlob* blob = SampleBlob (kind);
    CPG::CCPContainerMessage container;
    for (auto _ : state)
    {
        // Each round hands the container a fresh reference, which keeps the blob alive for the
        // next round although the container is cleared at the end of this one.
        blob->AddRef();
        container.AttachBlob (blob);
        container.DeserializeMessages();
        // The cast is unchecked and relies on SampleBlob putting an application message first; it
        // also keeps the cost of a dynamic_cast out of the timed loop.
        const auto* generic = static_cast<const CPG::CCPMessage_APP_Generic*> (container.GetMessages().GetFirst());
        CPCHAI::CBaseAppMessage* message = CPCHAI::CAppMessageFactory::CreateReceived (&Core(), container, *generic);
        benchmark::DoNotOptimize (message);
        message->Release();
        // Cleared only after CreateReceived, which reads the container and the generic message
        // inside it.
        container.Clear();
    }
    state.SetLabel (kNames[kind]);
    state.SetItemsProcessed (state.iterations());
    blob->Release();
}
BENCHMARK (BM_ReceivedContainerToObject)->DenseRange (0, 5);
} // namespace
