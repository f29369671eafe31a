/*
 * Drives an input, its parameters and the watch lists of a connected CHAI from the network side
 * and compares what the handlers and the remote manager get. A typical test serializes an
 * application message into a container, lets `script` send it, steps the CHAI on the test clock
 * until a recorder holds enough entries, then compares the recorded strings in order. Traffic in
 * the other direction is read from the manager's log, rebuilt into message objects and filtered by
 * type, header word or signal code. Recorders and the manager's log accumulate, so a wait counts
 * from the test's start or from the last ClearLog. Messages are created, serialized and released
 * under the CHAI's API mutex.
 */
#include "CHAITestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppMessageFactory.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAIDevice.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/ICHAI_WatcherNotificationHandler.h"
#include "chordplex/core/IInput_ClockListenerControlNotificationHandler.h"
#include "chordplex/core/IInput_NotificationHandler.h"
#include "chordplex/core/IInput_ParameterNotificationHandler.h"
#include "chordplex/core/IndexList.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/ModifierParameter.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/OutputClock.h"
#include "chordplex/core/Parameter.h"
#include "chordplex/core/SelectorItemList.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace CHAITest;
using CPCHAI::CInput;
using CPCHAI::CParameter;

namespace
{
// The remote endpoint that sends the application messages. Its input/output number is 2, hence the
// "source 2 ..." entries in the expected logs; its device ID also registers as a watcher further
// down.
const CPNS::Endpoint kSource (CPNS::DeviceID (0x33, 7, 1, 0), 2);

// What an input and its parameters told the application, in order.
class InputRecorder : public SeenLog,
                      public CPNS::IInput_NotificationHandler,
                      public CPNS::IInput_ParameterNotificationHandler,
                      public CPNS::IInput_ClockListenerControlNotificationHandler
{
public:
    // One callback serves ordinary and recording registrations, so the flag decides the word that
    // is logged. The type is printed in decimal: a modifier appears as 33281 (0x8201), an internal
    // control as 33535 (0x82FF).
    void OnInput_Message (CPNS::IInput*, CPNS::IBaseMessage* message, bool recording) override
    {
        Add ((recording ? "record " : "message ") + std::to_string (message->GetObjectType()));
    }
    void OnInput_SourceChange (CPNS::IInput*, const CPNS::Endpoint& source, std::uint32_t cause) override
    {
        // The tests see cause 0 when a source is added and cause 1 when it goes, whether it
        // expired or disconnected.
        Add ("source " + std::to_string (source.inoutID) + " " + std::to_string (cause));
    }
    void OnInput_ModifierParameter (CPNS::IParameter*, std::uint16_t value, CPNS::IModifierMessage*) override
    {
        Add ("modifier " + std::to_string (value));
    }
    // A null value pointer stands for a received value that matches no item of the list, so it has
    // to be tested before it is read.
    void OnInput_SelectorParameter (CPNS::IParameter*, const std::uint16_t* value, const CPNS::UTF8String*,
                                    CPNS::ISelectorMessage*) override
    {
        Add (value != nullptr ? "selector " + std::to_string (*value) : std::string ("selector none"));
    }
    void OnInput_TextParameter (CPNS::IParameter*, CPNS::ITextMessage*) override { Add ("text"); }
    // Carries an index without the value. It is called both when a recorded value is flushed and
    // when a source asks for the current values, so the two cases look alike in the log.
    void OnInput_ParameterValue (CPNS::IParameter*, std::uint16_t index) override
    {
        Add ("value " + std::to_string (index));
    }
    // The definition is logged in decimal, so 0x18 reads as "clock 24" in the expectations.
    void OnInput_ClockDefinition (CPNS::IInput*, const CPNS::Endpoint&, std::uint16_t definition,
                                  std::uint8_t resolution) override
    {
        Add ("clock " + std::to_string (definition) + " " + std::to_string (resolution));
    }
    void OnInput_ClockCommand (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t command) override
    {
        Add ("command " + std::to_string (command));
    }
    // The flag tells position code 4 from code 5; the log keeps that code as the last number.
    void OnInput_ClockSetPosition (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t position, bool four) override
    {
        Add ("position " + std::to_string (position) + (four ? " 4" : " 5"));
    }
    // Logs range and position as handed over, which is after scaling to the input's own
    // resolution. The unnamed 16-bit argument is not recorded, so no expectation covers it.
    void OnInput_ClockSync (CPNS::IInput*, const CPNS::Endpoint&, std::uint16_t, std::uint32_t range,
                            std::uint32_t position) override
    {
        Add ("sync " + std::to_string (range) + " " + std::to_string (position));
    }
};

// A connected CHAI with one device and one input; the manager plays the remote output.
class InputOnTestManager : public CHAIOnTestManager
{
protected:
    // The order matters: the base fixture provides the CHAI, the local device is added before the
    // connect, and the input is added once the connection has been reported. A failed ASSERT here
    // makes the test framework skip the test body, so the bodies may use `device` and `input`
    // without checking them for null.
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        ASSERT_NE (chai->AddLocalDevice (2, 3, 1, 0x5, 0x10, "VIMO"), nullptr);
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
        CPG::CMACMutexLock lock (chai->GetMutex());
        device = chai->GetDeviceManager().GetFirstDevice();
        // The CHAI has a device of its own beside the one added above. The walk passes over it and
        // over devices that are not roots, and ends on null if nothing fits.
        while (device != nullptr &&
               (! device->IsRoot() || CPCHAI::CCHAIDevice::IsCHAIDeviceIdentity (device->GetIdentity())))
            device = chai->GetDeviceManager().GetNextDevice (device);
        ASSERT_NE (device, nullptr);
        // The clock listener capability is given explicitly here, not just gained through a
        // handler. The clock test therefore has to clear it by hand before it can see the clock
        // bits gone.
        input = dynamic_cast<CInput*> (device->AddInput ("in", CInput::kClockListener, CPNS::SectionID()));
        ASSERT_NE (input, nullptr);
        // The shared recorder listens for messages, source changes and parameters. It is not
        // registered for recording copies or clock events, so tests of those bring a second
        // recorder and can check that the two logs stay apart.
        input->RegisterNotificationHandler (&seen);
        input->RegisterParameterHandler (&seen);
    }

    // One application message from the source to the input (or recording copy), as the network carries it.
    template <typename Fill> void SendFromSource (Fill&& fill, bool recording = false)
    {
        // Declared outside the locked block because it is still needed for sending after the mutex
        // has been released.
        CPG::CCPContainerMessage container;
        {
            CPG::CMACMutexLock lock (chai->GetMutex());
            container.SetHeaderWord (0x37A4);
            container.SetSource (kSource);
            const CPNS::Endpoint target (device->GetIdentity(), input->GetInputID());
            // A recording copy has zero ordinary destinations and one recording destination, the
            // same endpoint in either case. Both lists are sized before the recording entry is
            // added.
            if (recording)
            {
                container.InitializeDestinations (0);
                container.InitializeRecordingDestinations (1);
                container.AddRecordingDestination (target);
            }
            else
                container.AddSingleTarget (target);
            // `fill` runs with the mutex held and hands over a reference, which is released below
            // once the content is in the container. A failing ASSERT leaves just this helper, not
            // the test that called it; the test then notices through its own wait.
            CPCHAI::CBaseAppMessage* message = fill();
            ASSERT_NE (message, nullptr);
            std::uint16_t size = 0;
            ASSERT_TRUE (message->SerializeTo (container, size));
            message->Release();
        }
        ASSERT_TRUE (script.SendContainer (container));
    }

    // Takes a plain function pointer, so a lambda passed here cannot capture anything; the core
    // arrives as its argument instead. Messages that need local variables go through
    // SendFromSource directly.
    void SendControl (CPCHAI::CAppInternalControlMessage* (*make) (CPCHAI::CCHAICore*))
    {
        SendFromSource ([&] { return make (chai); });
    }

    // `count` is the total since the recorder was created, not the number of new entries: after
    // two entries, waiting for one more means WaitSeen (3). More entries than asked for also count
    // as success, so the tests compare the whole log afterwards.
    bool WaitSeen (std::size_t count)
    {
        StepUntil (*chai, clock, 3000, [&] { return seen.Count() >= count; });
        return seen.Count() >= count;
    }

    // The application messages the manager received, as objects, with their container's header word.
    template <typename F> void ForEachSentAppMessage (F&& f)
    {
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                                {
                                    // Signals and other service messages in the log are not
                                    // application messages and are passed over.
                                    const auto* generic = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (&m);
                                    if (generic == nullptr)
                                        return;
                                    CPG::CMACMutexLock lock (chai->GetMutex());
                                    // Builds a fresh object from the logged bytes on each visit;
                                    // the mutex is held for that and for the callback. What the
                                    // factory turns down is skipped silently.
                                    CPCHAI::CBaseAppMessage* message =
                                        CPCHAI::CAppMessageFactory::CreateReceived (chai, container, *generic);
                                    if (message == nullptr)
                                        return;
                                    // The message is released right after the callback, so `f`
                                    // must copy out what it needs and not keep the pointer. An
                                    // ASSERT inside `f` returns to this point, so the release
                                    // still happens.
                                    f (container, *message);
                                    message->Release();
                                });
    }

    // Control types the manager received, in order.
    std::vector<int> SentControlTypes (std::uint16_t header = 0)
    {
        std::vector<int> types;
        ForEachSentAppMessage (
            [&] (const CPG::CCPContainerMessage& container, CPCHAI::CBaseAppMessage& message)
            {
                auto* control = dynamic_cast<CPCHAI::CAppInternalControlMessage*> (&message);
                // Header 0 serves as "no filter"; another value keeps just the controls whose
                // container carried that header word.
                if (control != nullptr && (header == 0 || container.GetHeaderWord() == header))
                    types.push_back (control->GetControlType());
            });
        return types;
    }

    // Arguments count from 1: a signal sent with 11 as its first argument is read back with
    // `argument` 1. The result has one value per matching signal, so its size also tells how many
    // were received.
    std::vector<std::uint16_t> SentSignals (std::uint16_t code, int argument)
    {
        std::vector<std::uint16_t> values;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                {
                                    if (const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m))
                                        if (s->GetSignal() == code)
                                            values.push_back (s->GetArgument (argument));
                                });
        return values;
    }

    CPCHAI::CBaseLocalDevice* device = nullptr;
    CInput* input = nullptr;
    InputRecorder seen;
};

// Returns a message whose reference belongs to the caller, who is expected to hold the mutex. Mode
// 0 takes the raw value as it is, while modes 1 and 2 treat it as a signed step. With the default
// index 0xFFFF the message reaches a parameter that was created without an index list.
CPCHAI::CAppModifierMessage* Modifier (CPCHAI::CCHAICore* core, std::uint16_t number, std::uint16_t raw,
                                       std::uint16_t mode = 0, std::uint16_t index = 0xFFFF)
{
    CPCHAI::CAppModifierMessage* m = CPCHAI::CAppModifierMessage::Create (core);
    m->SetNumber (number);
    m->SetRawValue (raw);
    m->SetRelativeMode (mode);
    m->SetIndex (index);
    return m;
}
} // namespace

TEST_F (InputOnTestManager, aConnectIsAnsweredWithTheInputsCapabilitiesAndAddsTheSourceOnce)
{
    // No message was sent before, so the connect itself has to bring in the source: the first log
    // entry is the source change, and a connect adds no "message" entry of its own.
    SendControl ([] (CPCHAI::CCHAICore* c) { return CPCHAI::CAppInternalControlMessage::CreateConnect (c, 1); });
    ASSERT_TRUE (WaitSeen (1));
    // The log entry above says nothing about the reply, which travels separately, so the manager's
    // side is awaited as well.
    ASSERT_TRUE (WaitUntil ([&] { return ! SentControlTypes (CInput::kConnectReplyHeader).empty(); }));
    EXPECT_EQ (SentControlTypes (CInput::kConnectReplyHeader),
               std::vector<int> ({CPCHAI::CAppInternalControlMessage::connectReply}));
    // By now the reply is known to be in the log, so the callback does run. It checks that the
    // reply goes from the input to the connecting endpoint and to no one else.
    ForEachSentAppMessage (
        [&] (const CPG::CCPContainerMessage& container, CPCHAI::CBaseAppMessage&)
        {
            EXPECT_EQ (container.GetSource().inoutID, input->GetInputID());
            ASSERT_EQ (container.GetDestinations().GetCount(), 1u);
            EXPECT_EQ (container.GetDestinations()[0], kSource);
        });

    // The input has no parameters, so number 9 is nobody's and the modifier goes to the
    // notification handler.
    SendFromSource ([&] { return Modifier (chai, 9, 100); });
    ASSERT_TRUE (WaitSeen (2));
    EXPECT_EQ (seen.Seen(), std::vector<std::string> ({"source 2 0", "message 33281"}))
        << "the second message of a known source is no source change";
}

TEST_F (InputOnTestManager, messagesReachTheParameterOfTheirKindAndNumberAndTheHandlersOtherwise)
{
    // Modifier and text parameters may share number 5: a message is matched by kind first and by
    // number second, which the two messages numbered 5 below confirm.
    ASSERT_NE (input->CreateModifierParameter ("level", 5, nullptr, 0, "", "", "", 0, 0, 0, 0), nullptr);
    ASSERT_NE (input->CreateTextParameter ("name", 5, nullptr, 0, 0, 0), nullptr);
    CPNS::SelectorItem items[] = {{"a", 10}, {"b", 20}, {"c", 30}, {"d", 40}};
    CPCHAI::CSelectorItemList* list = nullptr;
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        list = CPCHAI::CSelectorItemList::CreateFromItems (chai, 4, items, 0);
    }
    ASSERT_NE (list, nullptr);
    ASSERT_NE (input->CreateSelectorParameter ("pick", 7, nullptr, list, 0, 0, 0), nullptr);
    // A selector parameter cannot exist without a list, so creation returns null. The capability
    // check after it expects the mask 0x2C to be fully set once one parameter of each kind has
    // been made.
    EXPECT_EQ (input->CreateSelectorParameter ("no list", 8, nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ (input->GetCapabilities() & 0x2C, 0x2Cu);

    SendFromSource ([&] { return Modifier (chai, 5, 1234); });
    SendFromSource ([&] { return Modifier (chai, 6, 1234); }) /* no parameter 6 */;
    SendFromSource (
        [&]
        {
            auto* s = CPCHAI::CAppSelectorMessage::Create (chai);
            s->SetNumber (7);
            // Worked out: 0xC000 / 0x10000 is 0.75, times 4 items gives index 3, whose value is
            // 40. The handler gets the item's value and not the proportional number.
            s->SetValue (0xC000); // three quarters of the way: the fourth item
            s->SetProportionalValue();
            return s;
        });
    SendFromSource (
        [&]
        {
            auto* s = CPCHAI::CAppSelectorMessage::Create (chai);
            s->SetNumber (7);
            // This value is not proportional, so it must equal an item's value. 25 lies between 20
            // and 30 and is not rounded to either; the handler gets a null value.
            s->SetValue (25);
            return s;
        });
    SendFromSource (
        [&]
        {
            auto* t = CPCHAI::CAppTextMessage::Create (chai);
            t->SetNumber (5);
            return t;
        });
    // Six entries from five messages: the first one also brings the source change. The unmatched
    // modifier 6 shows up as "message 33281" in its place between the others, so the order of
    // arrival is kept across parameters and handlers.
    ASSERT_TRUE (WaitSeen (6));
    EXPECT_EQ (seen.Seen(), std::vector<std::string> ({"source 2 0", "modifier 1234", "message 33281", "selector 40",
                                                       "selector none", "text"}));
    // The reference held by the test is given back under the mutex, after the parameter's messages
    // have been dispatched.
    CPG::CMACMutexLock lock (chai->GetMutex());
    list->Release();
}

TEST_F (InputOnTestManager, relativeStepsStartFromTheRecordedValueAndAnIndexBeyondTheListIsNoParameters)
{
    struct Row
    {
        // Steps travel as unsigned 16-bit numbers, so -10 is stored as 0xFFF6 and has to be read
        // as signed again.
        std::uint16_t recorded, step, mode, expected;
    } rows[] = {
        {5, (std::uint16_t)-10, 1, 0},
        {5, (std::uint16_t)-10, 2, 0xFFFF},
        {0xFFFA, 10, 1, 0xFFFF},
        {0xFFFA, 10, 2, 0},
        {100, 5, 1, 105},
        {100, 7, 0, 7},
        {100, (std::uint16_t)-1, 2, 99},
    };
    for (const Row& row : rows)
        EXPECT_EQ (CPCHAI::CModifierParameter::ApplyStep (row.recorded, row.step, row.mode), row.expected)
            << row.recorded << " " << row.step << " mode " << row.mode;

    // Through the wire: a recorded 5 stepped by -10 clamps; index 3 of a two-entry list is not the
    // parameter's, so the handlers get it; the recorded value is flushed to the application once.
    CPCHAI::CIndexList* indexes = nullptr;
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        const char* names[] = {"left", "right"};
        indexes = CPCHAI::CIndexList::CreateFromTexts (chai, 2, names, 0);
    }
    ASSERT_NE (indexes, nullptr);
    CPNS::IParameter* level = input->CreateModifierParameter ("level", 5, indexes, 0, "", "", "", 0, 0, 0, 0);
    ASSERT_NE (level, nullptr);
    // Records 5 for index 1 twice before the application hears of it; the two merge into a single
    // "value 1". Waiting for that entry before sending fixes its place at the head of the log.
    level->SetValueState (1, 5);
    level->SetValueState (1, 5);
    ASSERT_TRUE (WaitSeen (1));
    // Index 1 has 5 recorded, so the clamping step of -10 yields "modifier 0". Indexes count from
    // 1, so in a list of two the index 2 still belongs to the parameter and 3 does not.
    SendFromSource ([&] { return Modifier (chai, 5, (std::uint16_t)-10, 1, 1); });
    SendFromSource ([&] { return Modifier (chai, 5, 77, 0, 3); });
    SendFromSource ([&] { return Modifier (chai, 5, 88, 0, 2); });
    ASSERT_TRUE (WaitSeen (5));
    EXPECT_EQ (seen.Seen(),
               std::vector<std::string> ({"value 1", "source 2 0", "modifier 0", "message 33281", "modifier 88"}));
    // A source asking for the current values hears of each index of the list.
    SendControl ([] (CPCHAI::CCHAICore* c)
                 { return CPCHAI::CAppInternalControlMessage::CreateQueryCurrentParameterValues (c); });
    // Two more entries on top of the five already there, one per index. Reaching seven also
    // guarantees that the iterator `begin() + 5` below is within the vector.
    ASSERT_TRUE (WaitSeen (7));
    const std::vector<std::string> all = seen.Seen();
    EXPECT_EQ (std::vector<std::string> (all.begin() + 5, all.end()),
               std::vector<std::string> ({"value 1", "value 2"}));
    CPG::CMACMutexLock lock (chai->GetMutex());
    indexes->Release();
}

// Covers both ways a source can leave. The expiry is driven by calling ExpireSources directly, so
// the number of checks is exact and does not depend on the clock.
TEST_F (InputOnTestManager, aSilentSourceGoesOnTheFifthCheckAndADisconnectAtOnce)
{
    SendFromSource ([&] { return Modifier (chai, 9, 1); });
    ASSERT_TRUE (WaitSeen (2));
    // Runs the checks and reads the count under one lock, so nothing else can change the sources
    // in between. Successive calls add up: four and then one make the fifth check.
    const auto checks = [&] (int n)
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        for (int i = 0; i < n; ++i)
            input->ExpireSources();
        return input->GetSources().GetCount();
    };
    EXPECT_EQ (checks (4), 1u) << "four checks leave it";
    EXPECT_EQ (checks (1), 0u) << "the fifth removes it";
    // Read without a step in between, since the handler is told of the removal from within
    // ExpireSources itself.
    EXPECT_EQ (seen.Seen().back(), "source 2 1");

    // An expired source may come back. Its connect is reported as a new source with cause 0, the
    // fourth entry, and the disconnect that follows is the fifth.
    SendControl ([] (CPCHAI::CCHAICore* c) { return CPCHAI::CAppInternalControlMessage::CreateConnect (c, 0); });
    ASSERT_TRUE (WaitSeen (4));
    SendControl ([] (CPCHAI::CCHAICore* c) { return CPCHAI::CAppInternalControlMessage::CreateDisconnect (c); });
    ASSERT_TRUE (WaitSeen (5));
    EXPECT_EQ (seen.Seen().back(), "source 2 1");
    EXPECT_FALSE (input->HasSource());
}

TEST_F (InputOnTestManager, recordingCopiesReachOnlyTheRecordingHandlersWhichRaiseTheRecordingBit)
{
    InputRecorder recorder;
    input->RegisterRecordingNotificationHandler (&recorder);
    // Registering the handler is enough to raise the capability; nothing sets it explicitly.
    // Unregistering the sole recording handler takes it away again, as the last check shows.
    EXPECT_NE (input->GetCapabilities() & CInput::kRecording, 0u);
    SendFromSource ([&] { return Modifier (chai, 9, 1); }, true);
    StepUntil (*chai, clock, 3000, [&] { return recorder.Count() >= 1; });
    // The copy splits in two: the message goes to the recording handler alone, while the ordinary
    // handler still learns of the new source. A recording copy therefore counts as a sign of life
    // from its sender.
    EXPECT_EQ (recorder.Seen(), std::vector<std::string> ({"record 33281"}));
    EXPECT_EQ (seen.Seen(), std::vector<std::string> ({"source 2 0"}));
    input->UnregisterRecordingNotificationHandler (&recorder);
    EXPECT_EQ (input->GetCapabilities() & CInput::kRecording, 0u);
}

namespace
{
// Keeps a reference to the first message it hears, as an application may.
class MessageKeeper : public CPNS::IInput_NotificationHandler
{
public:
    void OnInput_Message (CPNS::IInput*, CPNS::IBaseMessage* message, bool) override
    {
        // Later messages are ignored, so the test has exactly one reference to give back.
        if (kept.load() != nullptr)
            return;
        // The reference has to be taken inside the callback, because the dispatcher drops its own
        // once it is done with the message.
        message->Acquire();
        handleWhileHeard = message->GetHandle();
        // Stored after the handle on purpose: the test polls this atomic pointer, so once it is
        // seen as non-null, `handleWhileHeard` has been written too.
        kept = message;
    }
    void OnInput_SourceChange (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t) override {}

    std::atomic<CPNS::IBaseMessage*> kept{nullptr};
    std::uint32_t handleWhileHeard = 0;
};
} // namespace

// Follows one modifier past its dispatch. While handlers run it can be found by handle; afterwards
// the handle is 0 and the lookup fails, but the object and its value stay readable through the
// reference the keeper took.
TEST_F (InputOnTestManager, aReceivedMessageTheApplicationKeepsLeavesTheRegistryAndLivesUntilItsRelease)
{
    MessageKeeper keeper;
    input->RegisterNotificationHandler (&keeper);
    SendFromSource ([&] { return Modifier (chai, 9, 77); });
    StepUntil (*chai, clock, 3000, [&] { return keeper.kept.load() != nullptr; });
    CPNS::IBaseMessage* kept = keeper.kept.load();
    ASSERT_NE (kept, nullptr);
    // The pass that dispatched it holds the API lock until it is done with the message.
    CPG::CMACMutexLock lock (chai->GetMutex());
    EXPECT_NE (keeper.handleWhileHeard, 0u) << "registered while it is dispatched";
    EXPECT_EQ (kept->GetHandle(), 0u);
    // A successful lookup would add a reference, so it is given back below; otherwise the hook
    // count checked next would be one too high.
    CPG::CTrashCanItem* found = chai->GetTrashCan().FindAndAcquire (keeper.handleWhileHeard);
    EXPECT_EQ (found, nullptr) << "the registry no longer holds it";
    if (found != nullptr)
        found->Release();
    EXPECT_EQ (kept->GetHookCounter(), 1u) << "only the application's reference is left";
    auto* modifier = dynamic_cast<CPNS::IModifierMessage*> (kept);
    ASSERT_NE (modifier, nullptr);
    // The value 77 is read after the registry has let go of the message, which shows that the
    // content belongs to the object and not to the dispatch.
    EXPECT_EQ (modifier->GetValue().GetRawValue(), 77u);
    input->UnregisterNotificationHandler (&keeper);
    // Drops the last reference, matching the Acquire in the keeper's callback, still under the
    // mutex.
    kept->Release();
}

// Walks through the life of a clock listener: a definition picks the source, the input reports its
// resolution to it, clock messages are translated, and the capability ends together with the
// handlers.
TEST_F (InputOnTestManager, aClockDefinitionMakesTheSenderTheClockSourceWhichHearsTheResolution)
{
    InputRecorder clockSeen;
    input->RegisterClockListenerHandler (&clockSeen);
    EXPECT_TRUE (input->HasCapability (0x80000));
    SendControl ([] (CPCHAI::CCHAICore* c)
                 { return CPCHAI::CAppInternalControlMessage::CreateClockDefinition (c, 0x18, 4); });
    StepUntil (*chai, clock, 3000, [&] { return clockSeen.Count() >= 1; });
    EXPECT_EQ (clockSeen.Seen(), std::vector<std::string> ({"clock 24 4"}));
    // The sender of the definition gets the listener info unasked. Setting the resolution sends a
    // second control, so the sizes 2 and 3 awaited below count from here.
    ASSERT_TRUE (WaitUntil ([&] { return ! SentControlTypes().empty(); }));
    EXPECT_EQ (SentControlTypes(), std::vector<int> ({CPCHAI::CAppInternalControlMessage::clockListenerInfo}));
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        EXPECT_EQ (input->GetClockSource(), kSource);
    }
    EXPECT_EQ (input->SetClockResolution (3), 0u);
    EXPECT_TRUE (WaitUntil ([&] { return SentControlTypes().size() == 2; }));

    // From the clock source: positions and commands by code (above 7 ignored), syncs scaled to this
    // input's resolution of 3 (a zero divisor reaches nothing), and a command relayed back up.
    using Control = CPCHAI::CAppInternalControlMessage;
    // Codes 4 and 5 are positions, and the log tells them apart by the last number. Code 2 comes
    // through as a plain command without its position, and 9 leaves no entry.
    for (std::uint32_t code : {4u, 5u, 2u, 9u})
        SendFromSource ([&] { return Control::CreateClockSetPosition (chai, code, 0, 96, false); });
    SendFromSource ([&] { return Control::CreateClockSync (chai, 1, 0, 48); });
    // The source announced resolution 4 and this input uses 3, so both numbers are multiplied by
    // 3/4: range 96 becomes 72 and position 48 becomes 36. The sync before it has 0 in the place
    // of 96 and is dropped.
    SendFromSource ([&] { return Control::CreateClockSync (chai, 1, 96, 48); });
    // The command goes up to the clock source, where it is the third control. The expected handler
    // log has no entry for it.
    SendFromSource ([&] { return Control::CreateClockCommand (chai, 3, false); });
    StepUntil (*chai, clock, 3000, [&] { return clockSeen.Count() >= 5; });
    EXPECT_EQ (clockSeen.Seen(),
               std::vector<std::string> ({"clock 24 4", "position 96 4", "position 96 5", "command 2", "sync 72 36"}));
    ASSERT_TRUE (WaitUntil ([&] { return SentControlTypes().size() == 3; }));
    EXPECT_EQ (SentControlTypes().back(), Control::clockCommand);

    // The clock bits go with the last clock handler, even with a recording handler left.
    input->RegisterRecordingNotificationHandler (&clockSeen);
    input->UnregisterClockListenerHandler (&clockSeen);
    // Unregistering the handler does not touch the capability that the fixture gave the input
    // explicitly, so it is cleared here. With the whole clock set gone, changing the resolution is
    // refused.
    input->SetCapabilities (input->GetCapabilities() & ~CInput::kClockListener);
    EXPECT_EQ (input->GetCapabilities() & CInput::kClockListenerSet, 0u);
    EXPECT_EQ (input->SetClockResolution (3), (std::uint32_t)CInput::kNeedsCapability);
}

TEST_F (InputOnTestManager, aClockPositionIsRelayedOnlyWhenBitZeroOfItsRelayByteIsSet)
{
    InputRecorder clockSeen;
    input->RegisterClockListenerHandler (&clockSeen);
    SendControl ([] (CPCHAI::CCHAICore* c)
                 { return CPCHAI::CAppInternalControlMessage::CreateClockDefinition (c, 0x18, 4); });
    // Waits for the first control before sending positions, so that it is first in the list
    // compared at the end.
    ASSERT_TRUE (WaitUntil ([&] { return SentControlTypes().size() == 1; })) << "the listener info";

    // Code 4, position 96; the relay byte 0x02 has bit 0 clear, 0x03 has it set.
    using Control = CPCHAI::CAppInternalControlMessage;
    for (std::uint8_t relay : {0x02, 0x03})
    {
        // The payload is written byte by byte because the factory function takes a bool where this
        // test needs a chosen byte. The position 96 is spread over the last four bytes, lowest
        // first.
        const std::uint8_t payload[] = {0x84, 0x00, 0x04, relay, 96, 0, 0, 0};
        SendFromSource ([&]
                        { return Control::CreateFromPayload (chai, payload, payload + sizeof payload, false, false); });
    }
    StepUntil (*chai, clock, 3000, [&] { return clockSeen.Count() >= 2; });
    ASSERT_TRUE (WaitUntil ([&] { return SentControlTypes().size() >= 2; }));
    EXPECT_EQ (SentControlTypes(), std::vector<int> ({Control::clockListenerInfo, Control::clockSetPosition}))
        << "only the second went up to the clock source";
    // Each position takes one path. The one with 0x02 is heard by the local handler, and the one
    // with 0x03 goes up to the source and leaves no second entry here.
    EXPECT_EQ (clockSeen.Seen(), std::vector<std::string> ({"clock 24 4", "position 96 4"}));
}

TEST_F (InputOnTestManager, refreshesReachTheSourcesWithTheirEndBitsAndPickTheParameterDuringALearn)
{
    CPNS::IParameter* level = input->CreateModifierParameter ("level", 5, nullptr, 0, "", "", "", 0, 0, 0, 0);
    CPNS::IParameter* name = input->CreateTextParameter ("name", 6, nullptr, 0, 0, 0);
    ASSERT_NE (level, nullptr);
    ASSERT_NE (name, nullptr);
    // Without a source there is nobody to refresh, so the call fails. The wrong-kind results that
    // follow come back in the same state, which shows that the kind is checked before the sources
    // are.
    EXPECT_EQ (level->RefreshCurrentModifierValue (0, CPNS::Value (5, false), "", 0), (std::uint32_t)CInput::kNoSource);
    EXPECT_EQ (level->RefreshCurrentTextValue (0, "x", 0), (std::uint32_t)CParameter::kResultWrongKind);
    EXPECT_EQ (level->RefreshCurrentSelectorValue (0, 1, 0), (std::uint32_t)CParameter::kResultWrongKind);
    EXPECT_EQ (name->AddSupportedDataType (1, {}, {}, {}), (std::uint32_t)CParameter::kResultWrongKind);
    // A modifier parameter accepts data types, a text parameter does not. Each new type is put in
    // front, so after adding 1 and then 2 the walk starts at 2.
    EXPECT_EQ (level->AddSupportedDataType (1, {}, {}, {}), 0u);
    EXPECT_EQ (level->AddSupportedDataType (2, {}, {}, {}), 0u);
    EXPECT_EQ (dynamic_cast<CPCHAI::CModifierParameter*> (level)->GetFirstDataType()->dataType, 2u) << "newest first";
    // This code is turned down for its routing even though there is no source either, so the
    // routing check comes first. The next code passes it and fails on the missing source.
    EXPECT_EQ (input->SendSignal (0x2031, 0, 0, 0, 0, "", {}), (std::uint32_t)CInput::kNoRoutingBit);
    EXPECT_EQ (input->SendSignal (0x3030, 0, 0, 0, 0, "", {}), (std::uint32_t)CInput::kNoSource);

    // Any message from the remote endpoint makes it a source. The log is cleared afterwards so
    // that the counts below start with the refreshes.
    SendFromSource ([&] { return Modifier (chai, 9, 1); });
    ASSERT_TRUE (WaitSeen (2));
    manager.ClearLog();
    struct Row
    {
        std::uint16_t raw, attributes;
    } rows[] = {{0, 0x40}, {0xFFFF, 0x20}, {100, 0x60}};
    // The attribute bits depend on where the raw value lies: 0x20 is missing at the lowest value,
    // 0x40 at the highest, and 100 in between has both.
    for (const Row& row : rows)
        EXPECT_EQ (level->RefreshCurrentModifierValue (0, CPNS::Value (row.raw, false), "", 0), 0u);
    EXPECT_EQ (name->RefreshCurrentTextValue (0, "now", 0x8000), 0u) << "no learn: no pick";
    EXPECT_EQ (input->SendSignal (0x3210, 11, 0, 0, 0, "", {}), 0u);
    // Three modifier refreshes and one text refresh make four controls; the signal is not one of
    // them. All go out to the source, which the loop below checks for each.
    ASSERT_TRUE (WaitUntil ([&] { return SentControlTypes().size() == 4; }));
    std::vector<std::uint16_t> attributes;
    ForEachSentAppMessage (
        [&] (const CPG::CCPContainerMessage& container, CPCHAI::CBaseAppMessage& message)
        {
            auto* control = dynamic_cast<CPCHAI::CAppInternalControlMessage*> (&message);
            ASSERT_NE (control, nullptr);
            EXPECT_EQ (container.GetDestinations()[0], kSource);
            // The text refresh is left out by this condition. The first word of a modifier refresh
            // holds its attributes, collected in the order of the rows.
            if (control->GetControlType() == CPCHAI::CAppInternalControlMessage::refreshCurrentModifierParameterValue)
                attributes.push_back (control->GetWord (0));
        });
    ASSERT_EQ (attributes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (attributes[i], rows[i].attributes) << rows[i].raw;
    EXPECT_TRUE (SentSignals (CParameter::kLearnPickSignal, 1).empty());
    ASSERT_TRUE (WaitUntil ([&] { return ! SentSignals (0x3210, 1).empty(); }));
    EXPECT_EQ (SentSignals (0x3210, 1), std::vector<std::uint16_t> ({11}));

    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        // The learn is started with the source as its partner. The same text refresh with 0x8000
        // that picked nothing before now also sends one pick signal, whose third argument is the
        // parameter's number 6.
        chai->GetDeviceManager().SetNetworkLearn (true, kSource);
    }
    EXPECT_EQ (name->RefreshCurrentTextValue (0, "now", 0x8000), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return SentSignals (CParameter::kLearnPickSignal, 1).size() == 1; }));
    EXPECT_EQ (SentSignals (CParameter::kLearnPickSignal, 2), std::vector<std::uint16_t> ({4}));
    EXPECT_EQ (SentSignals (CParameter::kLearnPickSignal, 3), std::vector<std::uint16_t> ({6}));
}

TEST_F (InputOnTestManager, watchersOfADeviceAndOfTheCHAIAreKeptAndHearOfSourcesOnlyWhenTheyAskedForThem)
{
    // Sends a watch registration in one of two forms: 0x1203 is addressed to the device, another
    // code is broadcast and concerns the CHAI. The mask travels as the signal's first argument.
    const auto registration = [&] (std::uint16_t code, std::uint16_t mask)
    {
        CPG::CCPContainerMessage container;
        CPG::CMACMutexLock lock (chai->GetMutex());
        if (code == 0x1203)
            container.AddSM_SignalToDevice (0, kSource.deviceID, device->GetIdentity(), code, mask, 0, 0, 0, "", {});
        else
            container.AddSM_SignalBroadcast (0, kSource.deviceID, code, mask, 0, 0, 0, "", {});
        return script.SendContainer (container);
    };
    // A mask has bit (kind - 1) for each wanted kind: 0x02 asks for kind 2, 0x10 for kind 5, and
    // 0x15 for kinds 1, 3 and 5. Mask 0 stands for the default kinds.
    ASSERT_TRUE (registration (0x1203, 0x02));
    ASSERT_TRUE (registration (0x2203, 0));
    // Both lists have to be filled before a source appears, or the notice would go out with nobody
    // registered for it.
    StepUntil (*chai, clock, 3000,
               [&]
               {
                   CPG::CMACMutexLock lock (chai->GetMutex());
                   return ! device->GetWatchList().IsEmpty() && ! chai->GetWatchList().IsEmpty();
               });
    manager.ClearLog();
    // The new source raises the source count to one, which is the value the notice carries after
    // its kind.
    SendFromSource ([&] { return Modifier (chai, 9, 1); });
    ASSERT_TRUE (WaitSeen (1));
    StepUntil (*chai, clock, 3000, [&] { return ! SentSignals (CPCHAI::CWatchList::kNoticeSignal, 1).empty(); });
    // Kind 2 with the source count, to the device's watcher, which asked for sources. The CHAI's watcher
    // took the default kinds: its notice has no destination, so the port has nothing to carry.
    EXPECT_EQ (SentSignals (CPCHAI::CWatchList::kNoticeSignal, 1), std::vector<std::uint16_t> ({2}));
    EXPECT_EQ (SentSignals (CPCHAI::CWatchList::kNoticeSignal, 2), std::vector<std::uint16_t> ({1}));
    std::vector<CPNS::Endpoint> destinations;
    ForEachReceivedMessage (manager,
                            [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                            {
                                if (dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m) != nullptr)
                                    for (std::uint16_t i = 0; i < container.GetDestinations().GetCount(); ++i)
                                        destinations.push_back (container.GetDestinations()[i]);
                            });
    EXPECT_EQ (destinations, std::vector<CPNS::Endpoint> ({CPNS::Endpoint (kSource.deviceID, 0)}));

    // A stored data property is an event (kind 5, the property id) for the watchers that asked for events.
    const CPNS::DeviceID eventWatcher (0x44, 2, 1, 0);
    {
        CPG::CCPContainerMessage container;
        container.AddSM_SignalToDevice (0, eventWatcher, device->GetIdentity(), 0x1203, 0x10, 0, 0, 0, "", {});
        ASSERT_TRUE (script.SendContainer (container));
    }
    StepUntil (*chai, clock, 3000,
               [&]
               {
                   CPG::CMACMutexLock lock (chai->GetMutex());
                   return device->GetWatchList().GetWatchers().GetCount() == 2;
               });
    manager.ClearLog();
    static const int data = 1;
    // The device's list now has two watchers, but the first asked for kind 2 only. The notice
    // carries the kind as its first argument and the property id 300 as its second.
    EXPECT_EQ (device->AddDataProperty (300, &data), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return ! SentSignals (CPCHAI::CWatchList::kNoticeSignal, 1).empty(); }));
    EXPECT_EQ (SentSignals (CPCHAI::CWatchList::kNoticeSignal, 1), std::vector<std::uint16_t> ({5}));
    EXPECT_EQ (SentSignals (CPCHAI::CWatchList::kNoticeSignal, 2), std::vector<std::uint16_t> ({300}));
}

// Three situations in turn: a first registration is answered with the present state, a repeated
// one with nothing, and a later change with a notice of its own.
TEST_F (InputOnTestManager, aNewWatcherOfTheCHAIHearsOfWhatIsInPlaceAndOfAssignmentsAndStoredProperties)
{
    // An output with a controller and a destination, settled before anyone watches.
    CPCHAI::COutput* output = nullptr;
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        output = device->CreateOutput ("Out", 0);
        ASSERT_NE (output, nullptr);
        ASSERT_NE (output->CreateController ("Data", 0x1003, 0, 0, 0), nullptr);
    }
    const std::uint32_t added = output->AddDestination (kSource);
    ASSERT_TRUE (added == 0 || added == 13) << added;
    // The condition is never true, so this steps for the whole time and lets the traffic caused by
    // the setup run out before the log is cleared.
    StepUntil (*chai, clock, 2000, [] { return false; });
    manager.ClearLog();

    // Kinds 1, 3 and 5: what the watcher hears, as "kind value" with the device it went to.
    const CPNS::DeviceID watcher (0x44, 9, 1, 0);
    const auto notices = [&]
    {
        std::vector<std::string> heard;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                    if (s == nullptr || s->GetSignal() != CPCHAI::CWatchList::kNoticeSignal)
                                        return;
                                    // A notice may list several destinations, so each is compared
                                    // with the watcher; notices to others are left out.
                                    for (std::uint16_t i = 0; i < container.GetDestinations().GetCount(); ++i)
                                        if (container.GetDestinations()[i].deviceID == watcher)
                                            heard.push_back (std::to_string (s->GetArgument (1)) + " " +
                                                             std::to_string (s->GetArgument (2)));
                                });
        return heard;
    };
    {
        CPG::CCPContainerMessage container;
        container.AddSM_SignalBroadcast (0, watcher, 0x2203, 0x15, 0, 0, 0, "", {});
        ASSERT_TRUE (script.SendContainer (container));
    }
    // One destination gives "1 1"; the output with a controller gives kind 3 with the output's ID.
    // Kind 5 is in the mask but has no entry, as no property has been stored yet.
    StepUntil (*chai, clock, 3000, [&] { return notices().size() >= 2; });
    EXPECT_EQ (notices(), std::vector<std::string> ({"1 1", "3 " + std::to_string (output->GetOutputID())}))
        << "the destination count, then the output whose controllers it may want";

    // A repeated registration announces nothing again; a stored property reaches the CHAI's watcher too.
    manager.ClearLog();
    {
        CPG::CCPContainerMessage container;
        container.AddSM_SignalBroadcast (0, watcher, 0x2203, 0x15, 0, 0, 0, "", {});
        ASSERT_TRUE (script.SendContainer (container));
    }
    // Waits the full time so that a repeated announcement would have arrived by now. It would then
    // stand before "5 300" and fail the comparison.
    StepUntil (*chai, clock, 1500, [] { return false; });
    static const int data = 1;
    EXPECT_EQ (device->AddDataProperty (300, &data), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return ! notices().empty(); }));
    EXPECT_EQ (notices(), std::vector<std::string> ({"5 300"}));
}

// Works on a bare list without a CHAI or a mutex; time passes just through the OnTick calls.
TEST (WatchList, aWatcherKeepsItsFirstMaskAndIsDroppedAfterFiveAgeingStepsWithoutARefresh)
{
    CPCHAI::CWatchList list;
    const CPNS::DeviceID watcher (0x33, 7, 1, 0);
    EXPECT_TRUE (list.AddWatcher (watcher, 0));
    // The second call returns false and leaves the stored mask alone: the entry still has the
    // default mask that 0 was turned into, not 0x10.
    EXPECT_FALSE (list.AddWatcher (watcher, 0x10)) << "one watcher per device";
    ASSERT_EQ (list.GetWatchers().GetCount(), 1u);
    EXPECT_EQ (list.GetWatchers().GetItem (0)->value, CPCHAI::CWatchList::kDefaultMask);

    int ticks = 0;
    // The bound of 20 ends the loop should the watcher stay. With ageing on ticks 2, 4, 6, 8 and
    // 10, the fifth step falls on tick 10.
    while (! list.IsEmpty() && ticks < 20)
    {
        list.OnTick();
        ++ticks;
    }
    EXPECT_EQ (ticks, 10) << "one ageing step every second tick, the first tick none";
}

// A default-constructed identity names nobody who could be notified. Several attempts are made so
// that the refusal is seen to hold when the registration is repeated.
TEST (WatchList, aRegistrationWithoutASenderIdentityKeepsNoWatcher)
{
    CPCHAI::CWatchList list;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (list.AddWatcher (CPNS::DeviceID(), 0x1F)) << "nothing new to announce";
    EXPECT_TRUE (list.IsEmpty());
}

// Sends malformed or misaddressed messages in a row and then a good one. Because the good one
// still brings "source 2 0", none of the earlier ones had registered the sender.
TEST_F (InputOnTestManager, badPayloadsAndNumbersNoInputHasReachNoHandlerAndTheNextGoodMessageDoes)
{
    struct Row
    {
        const char* what;
        // These fields go into the container unchecked, since the message classes themselves would
        // not produce such sizes. Rows with number 0 address the existing input, so the payload is
        // at fault there; the last two have a full payload and an input number that does not
        // exist.
        std::uint8_t kindByte;
        std::size_t payloadBytes;
        std::uint16_t number;
    } rows[] = {
        {"modifier one byte short", CPCHAI::CAppModifierMessage::kKind, CPCHAI::CAppModifierMessage::kPayloadSize - 1,
         0},
        {"selector one byte short", CPCHAI::CAppSelectorMessage::kKind, CPCHAI::CAppSelectorMessage::kPayloadSize - 1,
         0},
        {"text without its count", CPCHAI::CAppTextMessage::kKind, 4, 0},
        {"a connect with its type byte alone", CPCHAI::CAppInternalControlMessage::kKind, 1, 0},
        {"kind beyond nine", 10, 32, 0},
        {"an input the device lacks", CPCHAI::CAppModifierMessage::kKind, CPCHAI::CAppModifierMessage::kPayloadSize, 7},
        {"a pipe number", CPCHAI::CAppModifierMessage::kKind, CPCHAI::CAppModifierMessage::kPayloadSize, 0x8001},
    };
    for (const Row& row : rows)
    {
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (0x37A4);
        container.SetSource (kSource);
        container.AddSingleTarget (CPNS::Endpoint (device->GetIdentity(), row.number));
        CPG::CCPMessage_APP_Generic* generic =
            container.AddAPP_Generic (0x3700, row.kindByte, (std::uint16_t)row.payloadBytes);
        ASSERT_NE (generic, nullptr) << row.what;
        // The reserved payload is filled with zeros so that each run sends the same bytes.
        std::memset (generic->GetWritablePayload(), 0, row.payloadBytes);
        ASSERT_TRUE (script.SendContainer (container)) << row.what;
    }
    // A good modifier after them: the handlers hear the new source and the message, nothing else.
    SendFromSource ([&] { return Modifier (chai, 9, 1); });
    ASSERT_TRUE (WaitSeen (2));
    // Two entries are present by now; the extra steps give a late third one time to show up before
    // the exact comparison.
    StepUntil (*chai, clock, 200, [] { return false; });
    EXPECT_EQ (seen.Seen(), std::vector<std::string> ({"source 2 0", "message 33281"}));
    EXPECT_TRUE (SentControlTypes().empty()) << "the short connect got no reply";
}

// Without destination lists a message is meant for input 0 of a device, so the fixture's input
// must have that ID. A connect sent the same way is not delivered.
TEST_F (InputOnTestManager, aMessageWithoutDestinationListsReachesInputZeroOfEveryDeviceButAControlDoesNot)
{
    ASSERT_EQ (input->GetInputID(), 0u);
    // Like SendFromSource but with no target at all and with another header word. It expects the
    // mutex to be held by its caller, as it serializes and releases a message that was created
    // outside.
    auto broadcast = [&] (CPCHAI::CBaseAppMessage* message)
    {
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (0x3710);
        container.SetSource (kSource);
        std::uint16_t size = 0;
        ASSERT_NE (message, nullptr);
        ASSERT_TRUE (message->SerializeTo (container, size));
        message->Release();
        ASSERT_TRUE (script.SendContainer (container));
    };
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        // The connect goes first: if it were delivered, the manager would get a connect reply, and
        // the list of controls at the end would not be the single connect.
        broadcast (CPCHAI::CAppInternalControlMessage::CreateConnect (chai, 1));
        broadcast (Modifier (chai, 9, 1));
    }
    ASSERT_TRUE (WaitSeen (2));
    StepUntil (*chai, clock, 200, [] { return false; });
    EXPECT_EQ (seen.Seen(), std::vector<std::string> ({"source 2 0", "message 33281"}))
        << "the connect reached no input";
    // The CHAI's own device heard the modifier too: its "Mirror" turns to the sender.
    ASSERT_TRUE (WaitUntil ([&] { return ! SentControlTypes().empty(); }));
    EXPECT_EQ (SentControlTypes(), std::vector<int> ({CPCHAI::CAppInternalControlMessage::connect}));
}

// Shows that a control is not shut out as such: unlike a connect, a shared display control is
// delivered to the handlers, both as a recording copy and without destination lists.
TEST_F (InputOnTestManager, aSharedDisplayControlReachesInputsAsAPerformanceMessageWithoutListsAndAsARecordingCopy)
{
    ASSERT_EQ (input->GetInputID(), 0u);
    InputRecorder recorder;
    input->RegisterRecordingNotificationHandler (&recorder);
    // This copy also makes the sender a source of the input. The later message therefore adds just
    // its own entry, and the two entries awaited at the end come from two different containers.
    SendFromSource ([&] { return CPCHAI::CAppInternalControlMessage::CreateSharedDisplayText (chai, 1, 2, "hi"); },
                    true);
    StepUntil (*chai, clock, 3000, [&] { return recorder.Count() >= 1; });
    EXPECT_EQ (recorder.Seen(), std::vector<std::string> ({"record 33535"}));
    input->UnregisterRecordingNotificationHandler (&recorder);

    CPG::CCPContainerMessage container;
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        container.SetHeaderWord (0x3710);
        container.SetSource (kSource);
        // The display is cleared by a container with a source but no destinations, the same form
        // the broadcast test uses, so input 0 receives it.
        CPCHAI::CAppInternalControlMessage* clear = CPCHAI::CAppInternalControlMessage::CreateSharedDisplayClear (chai);
        ASSERT_NE (clear, nullptr);
        std::uint16_t size = 0;
        EXPECT_TRUE (clear->SerializeTo (container, size));
        clear->Release();
    }
    ASSERT_TRUE (script.SendContainer (container));
    ASSERT_TRUE (WaitSeen (2));
    EXPECT_EQ (seen.Seen(), std::vector<std::string> ({"source 2 0", "message 33535"}));
}

namespace
{
// Watch notices as the CHAI's application hears them.
class WatchRecorder : public SeenLog, public CPNS::ICHAI_WatcherNotificationHandler
{
public:
    // Each callback logs a word of its own, because the kinds differ in which function is called
    // and not in a number that is passed.
    void OnWatch_OutputsChanged (const CPNS::DeviceID&, std::uint16_t v) override
    {
        Add ("outputs " + std::to_string (v));
    }
    void OnWatch_InputsChanged (const CPNS::DeviceID&, std::uint16_t v) override
    {
        Add ("inputs " + std::to_string (v));
    }
    // This notice names a single output, so it brings an endpoint instead of a value; the output's
    // number is logged.
    void OnWatch_OutputChanged (const CPNS::Endpoint& e) override { Add ("output " + std::to_string (e.inoutID)); }
    void OnWatch_DeviceChanged (const CPNS::DeviceID&, std::uint16_t v) override
    {
        Add ("device " + std::to_string (v));
    }
    void OnWatch_DeviceStateChanged (const CPNS::DeviceID&, std::uint16_t v) override
    {
        Add ("state " + std::to_string (v));
    }
    void OnWatch_DeviceEvent (const CPNS::DeviceID&, std::uint16_t v) override { Add ("event " + std::to_string (v)); }
};
} // namespace

TEST_F (InputOnTestManager, theMirrorEchoesToItsLastSenderMeasuresWithoutEchoAndReportsTheAverageRoundTrip)
{
    CPCHAI::CBaseLocalDevice* own = nullptr;
    CPCHAI::CInput* mirror = nullptr;
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        own = chai->GetCHAIDevice().GetDevice();
        ASSERT_NE (own, nullptr);
        // The mirror is the first input of the CHAI's own device, which the fixture's device
        // search skips.
        mirror = own->GetInputs().GetAt (0);
        ASSERT_NE (mirror, nullptr);
        EXPECT_EQ (std::string (mirror->GetName().GetText()), "Mirror");
    }
    const auto toMirror = [&] (std::uint16_t number, std::uint64_t sentAtUs)
    {
        CPG::CCPContainerMessage container;
        CPG::CMACMutexLock lock (chai->GetMutex());
        container.SetHeaderWord (0x37A4);
        container.SetSource (kSource);
        container.AddSingleTarget (mirror->GetEndpoint());
        // The send times are kept in microseconds and the time stamp takes a unit a thousand times
        // finer. Dating the message back makes it look as if it had been under way that long.
        container.SetTimeStampSystemTime (sentAtUs * 1000);
        CPCHAI::CAppModifierMessage* m = Modifier (chai, number, 5);
        std::uint16_t size = 0;
        m->SerializeTo (container, size);
        m->Release();
        return script.SendContainer (container);
    };
    const std::uint64_t now = chai->GetSynchronizedTime();
    // The three messages are dated 2000, 3000 and 4000 us back, which averages to 3 ms. The two
    // with measure-only numbers enter the average without being echoed; number 7 does both.
    ASSERT_TRUE (toMirror (CPCHAI::CCHAIDevice::kMeasureOnlyC, now - 2000));
    ASSERT_TRUE (toMirror (CPCHAI::CCHAIDevice::kMeasureOnlyB, now - 3000));
    ASSERT_TRUE (toMirror (7, now - 4000));
    std::vector<std::uint16_t> echoed;
    // Refills `echoed` from the complete log on each poll, so clearing it first is what prevents
    // duplicates. After the wait it holds the result of the last poll.
    const auto collect = [&]
    {
        echoed.clear();
        ForEachSentAppMessage (
            [&] (const CPG::CCPContainerMessage& container, CPCHAI::CBaseAppMessage& message)
            {
                auto* modifier = dynamic_cast<CPCHAI::CAppModifierMessage*> (&message);
                if (modifier != nullptr && container.GetDestinations().GetCount() == 1 &&
                    container.GetDestinations()[0] == kSource)
                    echoed.push_back (modifier->GetNumber());
            });
        return echoed;
    };
    StepUntil (*chai, clock, 3000, [&] { return collect().size() >= 2; });
    // Only number 7 is echoed; the report follows within the second, three measured, about 3 ms each.
    EXPECT_EQ (echoed, std::vector<std::uint16_t> ({7, CPCHAI::CCHAIDevice::kRoundTripNumber}));
    ForEachSentAppMessage (
        [&] (const CPG::CCPContainerMessage&, CPCHAI::CBaseAppMessage& message)
        {
            auto* modifier = dynamic_cast<CPCHAI::CAppModifierMessage*> (&message);
            if (modifier == nullptr || modifier->GetNumber() != CPCHAI::CCHAIDevice::kRoundTripNumber)
                return;
            EXPECT_FALSE (modifier->IsIndexAvailable()) << "made with index 0, so none";
            const CPNS::Value value = modifier->GetValue();
            // The raw value is the number of measurements, and the average is attached as 8 bytes
            // of data. They are copied out because the data pointer need not be aligned for a
            // 64-bit read.
            EXPECT_EQ (value.GetRawValue(), 3u);
            EXPECT_EQ (value.GetType(), CPCHAI::CCHAIDevice::kRoundTripType);
            std::int64_t averageMs = 0;
            std::memcpy (&averageMs, value.GetData(), sizeof averageMs);
            // A lower bound, since the real transit time is added to the backdated 3 ms.
            EXPECT_GE (averageMs, 3);
        });

    // Watch notices to the CHAI's own device reach the application's watchers the CHAI's mask lets through.
    WatchRecorder watchers;
    // Mask 0x06 lets through kinds 2 and 3. The kind 1 notice is sent first, so it would lead the
    // log if it got past the mask; the two others arrive as "output 5" and "inputs 4".
    chai->RegisterWatcherNotificationHandler (0x06, &watchers);
    const auto notice = [&] (std::uint16_t kind, std::uint16_t value)
    {
        CPG::CCPContainerMessage container;
        container.AddSM_SignalToDevice (0, kSource.deviceID, own->GetIdentity(), CPCHAI::CWatchList::kNoticeSignal,
                                        kind, value, 0, 0, "", {});
        return script.SendContainer (container);
    };
    ASSERT_TRUE (notice (1, 9));
    ASSERT_TRUE (notice (3, 5));
    ASSERT_TRUE (notice (2, 4));
    StepUntil (*chai, clock, 3000, [&] { return watchers.Count() >= 2; });
    EXPECT_EQ (watchers.Seen(), std::vector<std::string> ({"output 5", "inputs 4"}));
}

// Connects an output and an input of the same device, so both ends run in one CHAI and the
// manager's log is not consulted.
TEST_F (InputOnTestManager, aLocalOutputAndInputMeetThroughLoopBackForTheClockAndForBulkData)
{
    InputRecorder clockSeen;
    input->RegisterClockListenerHandler (&clockSeen);
    CPCHAI::COutput* output = nullptr;
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        output = device->CreateOutput ("Clock", CPCHAI::COutputClock::kClockGenerator);
    }
    ASSERT_NE (output, nullptr);
    // The clock is defined before the destination is added, so the definition is there to be
    // passed on as soon as the input joins.
    ASSERT_EQ (output->GetClock().SetClockDefinition (0x18, 4), 0u);
    // The new destination hears the connect (a source change) and the clock definition at once.
    ASSERT_EQ (output->AddDestination (input->GetEndpoint()), 0u);
    StepUntil (*chai, clock, 3000, [&] { return seen.Count() >= 1 && clockSeen.Count() >= 1; });
    EXPECT_EQ (clockSeen.Seen(), std::vector<std::string> ({"clock 24 4"}));
    // The listener's resolution has to travel back to the output, and the following steps allow
    // for that. It ends up in the output's destination entry, where 2 out of 4 means each second
    // position.
    ASSERT_EQ (input->SetClockResolution (2), 0u);
    StepUntil (*chai, clock, 500, [] { return false; });
    // The listener's resolution of 2 now picks the even positions of the clock's 4.
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        EXPECT_EQ (input->GetClockSource(), output->GetEndpoint());
        const CPCHAI::CDestinationItem* item = nullptr;
        output->GetDestinations().Get (0, item);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->clockResolution, 2u);
    }

    // A sysex block holds the output's bulk traffic until the input says it consumed the data.
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        // Reachable as its probe answer would make it.
        device->MarkEndpointReachable (input->GetEndpoint(), false, false);
        // The block is a complete four-byte sysex, opened by 0xF0 and closed by 0xF7. The mutex
        // stays locked from the send to the check, so the wait is seen before the input's answer
        // can end it.
        CPCHAI::CAppMIDISysex* sysex = CPCHAI::CAppMIDISysex::Create (chai);
        const std::uint8_t block[] = {0xF0, 0x7E, 0x01, 0xF7};
        ASSERT_EQ (sysex->SetBlock (0, sizeof block, block), 0u);
        EXPECT_EQ (output->Send (sysex), 0u);
        sysex->Release();
        EXPECT_NE (output->GetBulkWait(), 0u);
    }
    // The input's report is what ends the wait; it too needs steps to get back to the output.
    ASSERT_EQ (input->SendDataConsumed(), 0u);
    StepUntil (*chai, clock, 3000,
               [&]
               {
                   CPG::CMACMutexLock lock (chai->GetMutex());
                   return output->GetBulkWait() == 0;
               });
    CPG::CMACMutexLock lock (chai->GetMutex());
    EXPECT_EQ (output->GetBulkWait(), 0u);
}

// An input created with an empty section goes into the default section, where the indexes are
// handed out from 0 upwards.
TEST_F (InputOnTestManager, inputsGetTheDefaultSectionWithTheNextIndexAndAUsedSectionIsRefused)
{
    CPG::CMACMutexLock lock (chai->GetMutex());
    CPCHAI::CInputCollection& inputs = device->GetInputs();
    auto* second = dynamic_cast<CInput*> (device->AddInput ("second", 0, CPNS::SectionID()));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (input->GetSectionID(), CPNS::SectionID (CPCHAI::CInputCollection::kDefaultSection, 0));
    EXPECT_EQ (second->GetSectionID(), CPNS::SectionID (CPCHAI::CInputCollection::kDefaultSection, 1));
    EXPECT_EQ (second->GetInputID(), 1u);
    // Section and index together must be unique within the device. The refused input leaves no
    // gap: the next one is found at position 2.
    EXPECT_EQ (device->AddInput ("taken", 0, CPNS::SectionID (CPCHAI::CInputCollection::kDefaultSection, 1)), nullptr);
    // Index 0xFFFF asks for the next free one. Section 0x77 is still empty, so it becomes 0.
    ASSERT_NE (device->AddInput ("own part", 0, CPNS::SectionID (0x77, 0xFFFF)), nullptr);
    EXPECT_EQ (inputs.GetAt (2)->GetSectionID(), CPNS::SectionID (0x77, 0));

    ASSERT_NE (device->AddInput ("hidden", CInput::kHidden, CPNS::SectionID()), nullptr);
    EXPECT_EQ (inputs.GetCapabilityUnion() & CInput::kHidden, 0u) << "hidden inputs stay out of the union";
}

TEST_F (InputOnTestManager, aDeviceTakesAtMost32767Inputs)
{
    CPG::CMACMutexLock lock (chai->GetMutex());
    CPCHAI::CInputCollection& inputs = device->GetInputs();
    // Each in a section of its own, so that finding the next index costs nothing.
    for (std::uint16_t i = inputs.GetCount(); i < CPCHAI::CInputCollection::kMaxInputs; ++i)
        ASSERT_NE (device->AddInput ("many", 0, CPNS::SectionID (0x100 + i, 0)), nullptr) << i;
    EXPECT_EQ (inputs.GetCount(), 32767);
    // Section 0x99 lies below those used by the loop, so the refusal is due to the number of
    // inputs and not to an occupied section.
    EXPECT_EQ (device->AddInput ("one too many", 0, CPNS::SectionID (0x99, 0)), nullptr);
    EXPECT_EQ (inputs.GetCount(), 32767);
    // IDs run from 0, so the last of 32767 inputs has ID 32766, and 32767 finds nothing.
    CInput* last = inputs.Find (32766);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->GetInputID(), 32766);
    EXPECT_EQ (inputs.Find (32767), nullptr);
}
