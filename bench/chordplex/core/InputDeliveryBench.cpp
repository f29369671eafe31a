// Inbound road on the receive side: a received container blob, parsed and
// dispatched by the CHAI port, through the device's routing to an input,
// ending in the application's handler (or a parameter's handler). The
// budget is 20 us per message.

#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/CHAIPort.h"
#include "chordplex/core/IInput_NotificationHandler.h"
#include "chordplex/core/IInput_ParameterNotificationHandler.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/Input.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
// Hosts one device with one input; never runs its thread or connects.
class ReceivingCore : public CPCHAI::CCHAICore
{
public:
    ReceivingCore() : CCHAICore (CPCHAI::CCHAIOptions{}, nullptr) {}
    ~ReceivingCore() override = default;
};

// One object serves as both message handler and parameter handler, so a single counter shows a
// delivery by either road.
class CountingHandler : public CPNS::IInput_NotificationHandler, public CPNS::IInput_ParameterNotificationHandler
{
public:
    void OnInput_Message (CPNS::IInput*, CPNS::IBaseMessage*, bool) override { ++calls; }
    void OnInput_SourceChange (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t) override {}
    void OnInput_ModifierParameter (CPNS::IParameter*, std::uint16_t value, CPNS::IModifierMessage*) override
    {
        // A parameter call with the value 0 is not counted, so a relative step that left the
        // parameter at 0 would show up as a missed message.
        calls += value != 0 ? 1 : 0;
    }
    void OnInput_SelectorParameter (CPNS::IParameter*, const std::uint16_t*, const CPNS::UTF8String*,
                                    CPNS::ISelectorMessage*) override
    {
    }
    void OnInput_TextParameter (CPNS::IParameter*, CPNS::ITextMessage*) override {}
    void OnInput_ParameterValue (CPNS::IParameter*, std::uint16_t) override {}

    std::uint64_t calls = 0;
};

struct Receiver
{
    ReceivingCore core;
    CPCHAI::CInput* input = nullptr;
    CountingHandler handler;

    Receiver()
    {
        auto* device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (core.AddLocalDevice (2, 3, 1, 0, 0, "VIMO"));
        // The input is set up under the core's mutex, the same one the benchmark holds around
        // Dispatch.
        CPG::CMACMutexLock lock (core.GetMutex());
        input = dynamic_cast<CPCHAI::CInput*> (device->AddInput ("in", 0, CPNS::SectionID()));
        input->RegisterNotificationHandler (&handler);
        input->RegisterParameterHandler (&handler);
        // The 5 is the modifier number this parameter listens to; Blob uses it for kind 1.
        input->CreateModifierParameter ("level", 5, nullptr, 0, "", "", "", 0, 0, 0, 0);
    }

    // Builds the container for one kind: 0 is an absolute modifier, 1 a relative one and 2 a text.
    // The caller must Release the returned blob.
    CPG::CCPContainerMessageBlob* Blob (int kind)
    {
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (0x37A4);
        container.SetSource (CPNS::Endpoint (CPNS::DeviceID (0x33, 7, 1, 0), 2));
        // Addressed to the input's own endpoint, so that the device's routing ends at this input.
        container.AddSingleTarget (input->GetEndpoint());
        CPCHAI::CBaseAppMessage* message = nullptr;
        if (kind == 2)
        {
            auto* text = CPCHAI::CAppTextMessage::Create (&core);
            text->SetValue ("a text of some thirty-two bytes!");
            message = text;
        }
        else
        {
            auto* modifier = CPCHAI::CAppModifierMessage::Create (&core);
            // Number 9 belongs to no parameter, so kind 0 ends in the message handler, while
            // number 5 reaches the "level" parameter, there with a relative step of 1.
            modifier->SetNumber (kind == 0 ? 9 : 5);
            modifier->SetRawValue (kind == 0 ? 0x8000 : 1);
            modifier->SetRelativeMode (kind == 0 ? 0 : 1);
            message = modifier;
        }
        std::uint16_t size = 0;
        message->SerializeTo (container, size);
        message->Release();
        return container.SerializeToBlob();
    }
};

const char* const kNames[] = {"modifier to handler", "relative modifier to parameter", "text to handler"};

void BM_ReceivedBlobToInputHandler (benchmark::State& state)
{
    // Created once and never deleted; the runs of all three kinds share it, and with it the
    // handler's counter.
    static Receiver* receiver = new Receiver();
    const int kind = (int)state.range (0);
    CPG::CCPContainerMessageBlob* blob = receiver->Blob (kind);
    // The counter keeps its value from earlier runs, so the check after the loop needs this
    // starting point: 1000 iterations must add exactly 1000 calls, neither a lost message nor one
    // delivered twice.
    const std::uint64_t before = receiver->handler.calls;
    for (auto _ : state)
    {
        // A new container in each round, so building and destroying it are timed too.
        CPG::CCPContainerMessage container;
        blob->AddRef();
        container.AttachBlob (blob);
        // Taking the mutex is part of the measured cost. Declared after the container, the lock is
        // released before the container is destroyed.
        CPG::CMACMutexLock lock (receiver->core.GetMutex());
        // The container is passed on unparsed, so the parsing falls within Dispatch and is timed
        // with it.
        receiver->core.GetPort().Dispatch (container);
    }
    if (receiver->handler.calls - before != (std::uint64_t)state.iterations())
        state.SkipWithError ("a message missed its handler");
    state.SetLabel (kNames[kind]);
    state.SetItemsProcessed (state.iterations());
    blob->Release();
}
BENCHMARK (BM_ReceivedBlobToInputHandler)->DenseRange (0, 2);
} // namespace
