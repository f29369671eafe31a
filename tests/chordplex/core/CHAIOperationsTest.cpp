/*
 * Checks the public CHAI calls: making application messages, sending recording control, announcing
 * an incoming capacity, making proxies of own devices, and reporting names, machine identifier and
 * local time. The message tests compare what the getters say with the payload that Frame yields,
 * so both the object and its travelling form are covered. The later tests run a CHAI against a
 * test network manager and read back what that manager or a peer received. Frames arrive there
 * asynchronously, so results are waited for before they are compared, and device or output state
 * is read between CHAILock and CHAIUnlock.
 */
#include "AppMessageTestSupport.h"
#include "OutputTestSupport.h"

#include "chordplex/core/AppDataTransferMessage.h"
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using AppMessageTest::Bytes;
using AppMessageTest::Frame;
using AppMessageTest::Receive;
using AppMessageTest::Ref;

namespace
{
using CHAIMessageFactories = AppMessageTest::WithCore;

// Goes from the public interface to the implementation class, where the tests ask for the
// direction and the frame. The cast result is dereferenced at once, so the message must be
// non-null and a CBaseAppMessage. No reference is taken; the caller's must outlive the use.
CPCHAI::CBaseAppMessage& Base (CPNS::IBaseMessage* message)
{
    return *dynamic_cast<CPCHAI::CBaseAppMessage*> (message);
}
} // namespace

TEST_F (CHAIMessageFactories, everyPlainFactoryMakesAnEmptyMessageOfItsKindForAnInput)
{
    // The factories are held as callables, so each message is made inside the loop and a failure
    // can be labelled with its row.
    struct Row
    {
        const char* what;
        std::function<CPNS::IBaseMessage*()> make;
        std::uint32_t objectType;
    } rows[] = {
        {"event", [&] { return chai().CreateEventMessage(); }, 0x8200},
        {"modifier", [&] { return chai().CreateModifierMessage(); }, 0x8201},
        {"selector", [&] { return chai().CreateSelectorMessage(); }, 0x8202},
        {"data transfer", [&] { return chai().CreateDataTransferMessage(); }, 0x8203},
        {"sysex", [&] { return chai().CreateMIDISysexMessage(); }, 0x8204},
        {"text", [&] { return chai().CreateTextMessage(); }, 0x8206},
    };
    for (const Row& row : rows)
    {
        CPNS::IBaseMessage* message = row.make();
        ASSERT_NE (message, nullptr) << row.what;
        EXPECT_EQ (message->GetObjectType(), row.objectType) << row.what;
        // A new message starts with one reference, and it belongs to the caller. That is why the
        // raw pointer is released by hand at the end of the loop body.
        EXPECT_EQ (message->GetHookCounter(), 1u) << row.what << ": the caller's reference";
        EXPECT_FALSE (Base (message).IsToOutput()) << row.what;
        message->Release();
    }
}

TEST_F (CHAIMessageFactories, numberedFactoriesSetTheIndexOnlyWhenItIsNotZero)
{
    // The arguments are number, index, value and relative mode. An index of 0 means "no index", so
    // this call cannot produce a message whose index is available and 0.
    Ref<CPNS::IModifierMessage> plain (chai().CreateModifierMessage (5, 0, 0x1234, 1));
    Ref<CPNS::IModifierMessage> indexed (chai().CreateModifierMessage (5, 7, CPNS::Value (0x4321, true), 2));
    ASSERT_TRUE (plain && indexed);
    EXPECT_EQ (plain->GetNumber(), 5);
    EXPECT_FALSE (plain->IsIndexAvailable());
    EXPECT_EQ (plain->GetValue().GetRawValue(), 0x1234);
    EXPECT_EQ (plain->GetRelativeMode(), 1);
    EXPECT_TRUE (indexed->IsIndexAvailable());
    EXPECT_EQ (indexed->GetIndex(), 7);
    EXPECT_TRUE (indexed->GetValue() == CPNS::Value (0x4321, true)) << "the whole Value, not only its raw word";
    EXPECT_EQ (indexed->GetRelativeMode(), 2);

    Ref<CPNS::ISelectorMessage> selector (chai().CreateSelectorMessage (9, 0, 3, 2));
    Ref<CPNS::ISelectorMessage> indexedSelector (chai().CreateSelectorMessage (9, 2, 4, 0));
    ASSERT_TRUE (selector && indexedSelector);
    EXPECT_EQ (selector->GetNumber(), 9);
    EXPECT_FALSE (selector->IsIndexAvailable());
    EXPECT_EQ (selector->GetValue(), 3);
    EXPECT_EQ (selector->GetRelativeMode(), 2);
    EXPECT_TRUE (indexedSelector->IsIndexAvailable());
    EXPECT_EQ (indexedSelector->GetIndex(), 2);

    Ref<CPNS::ITextMessage> text (chai().CreateTextMessage (4, 0, "hello"));
    // A null text is accepted. EXPECT_STREQ tells a null pointer from an empty string, so the
    // check below also shows that GetText gives a real pointer.
    Ref<CPNS::ITextMessage> indexedText (chai().CreateTextMessage (4, 1, nullptr));
    ASSERT_TRUE (text && indexedText);
    EXPECT_EQ (text->GetNumber(), 4);
    EXPECT_FALSE (text->IsIndexAvailable());
    EXPECT_STREQ (text->GetValue().GetText(), "hello");
    EXPECT_TRUE (indexedText->IsIndexAvailable());
    EXPECT_STREQ (indexedText->GetValue().GetText(), "") << "no text is an empty one";

    Ref<CPNS::IDataTransferMessage> data (chai().CreateDataTransferMessage (11));
    ASSERT_TRUE (data);
    EXPECT_EQ (data->GetNumber(), 11);

    // What travels: a fresh modifier's profiles word has only the relative-mode bit.
    const Bytes payload = Frame (Base (plain.get())).payload;
    ASSERT_EQ (payload.size(), 32u);
    // The word is read low byte first: 0x20 and 0x00 give 0x0020. Number 5 and value 0x1234 were
    // set as well, and index 0 was passed, yet none of them leaves a bit here.
    EXPECT_EQ (payload[0] | payload[1] << 8, 0x0020);
}

TEST_F (CHAIMessageFactories, aCopyCarriesEveryPayloadWordOfItsModelAndTravelsToAnInput)
{
    // The sizes are those of the two payloads. The bytes run from 0x11 to 0x30 and from 0xA1 to
    // 0xB2, all different and none zero, so a word that is dropped, cleared or swapped shows up in
    // the comparison.
    Bytes modifier (32);
    Bytes event (18);
    for (std::size_t i = 0; i < modifier.size(); ++i)
        modifier[i] = (std::uint8_t) (0x11 + i); // reserved words included
    for (std::size_t i = 0; i < event.size(); ++i)
        event[i] = (std::uint8_t) (0xA1 + i);

    // The models are received as messages to an output on purpose: the copies must say the
    // opposite below, which shows that the direction is not taken over with the payload.
    Ref<CPCHAI::CAppModifierMessage> receivedModifier =
        Receive<CPCHAI::CAppModifierMessage> (core, modifier, /*toOutput*/ true);
    Ref<CPCHAI::CAppEventMessage> receivedEvent = Receive<CPCHAI::CAppEventMessage> (core, event, true);
    ASSERT_TRUE (receivedModifier && receivedEvent);

    Ref<CPNS::IModifierMessage> modifierCopy (chai().CreateModifierMessage (receivedModifier.get()));
    Ref<CPNS::IEventMessage> eventCopy (chai().CreateEventMessage (receivedEvent.get()));
    ASSERT_TRUE (modifierCopy && eventCopy);
    // The copy is a new object, not the model with one more reference.
    EXPECT_NE (static_cast<CPNS::IModifierMessage*> (receivedModifier.get()), modifierCopy.get());
    EXPECT_EQ (Frame (Base (modifierCopy.get())).payload, modifier);
    EXPECT_EQ (Frame (Base (eventCopy.get())).payload, event);
    EXPECT_FALSE (Base (modifierCopy.get()).IsToOutput());
    EXPECT_FALSE (Base (eventCopy.get()).IsToOutput());

    // The cast selects the copying overload. A null model gives null, not an empty message.
    EXPECT_EQ (chai().CreateModifierMessage (static_cast<const CPNS::IModifierMessage*> (nullptr)), nullptr);
    EXPECT_EQ (chai().CreateEventMessage (static_cast<const CPNS::IEventMessage*> (nullptr)), nullptr);
}

namespace
{
using namespace OutputTest;

// One recording control message flattened together with its container's addressing, so that whole
// sequences can be compared with ==. Only the first target is kept; the count beside it shows
// whether there were more.
struct RecordingSeen
{
    std::uint32_t code;
    std::uint16_t command;
    std::uint16_t argument;
    CPNS::DeviceID source;
    std::uint16_t targets;
    CPNS::DeviceID target;

    bool operator== (const RecordingSeen& o) const
    {
        return code == o.code && command == o.command && argument == o.argument && source == o.source &&
               targets == o.targets && target == o.target;
    }
};

// Goes through the manager's whole log on every call and keeps the order of arrival, so it can be
// polled while frames still come in. Messages of other kinds are skipped.
std::vector<RecordingSeen> RecordingControls (const CPMGR::CTestNetworkManager& manager)
{
    std::vector<RecordingSeen> seen;
    ForEachReceivedMessage (manager,
                            [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                            {
                                const CPG::CDestinationList& targets = container.GetDestinations();
                                // A broadcast has no destinations. The default DeviceID then
                                // stands in, which is what {} means in the expected rows.
                                const CPNS::DeviceID target =
                                    targets.GetCount() > 0 ? targets[0].deviceID : CPNS::DeviceID();
                                // The broadcast form is recorded with argument 0, so both kinds
                                // fit one structure.
                                if (const auto* b = dynamic_cast<const CPG::CCPMessage_SM_B_RecordingControl*> (&m))
                                    seen.push_back ({m.GetCode(), b->GetCommand(), 0, container.GetSource().deviceID,
                                                     targets.GetCount(), target});
                                if (const auto* d = dynamic_cast<const CPG::CCPMessage_SM_D_RecordingControl*> (&m))
                                    seen.push_back ({m.GetCode(), d->GetCommand(), d->GetArgument(),
                                                     container.GetSource().deviceID, targets.GetCount(), target});
                            });
    return seen;
}
} // namespace

TEST_F (OutputOnTestManager, recordingControlGoesFromTheCHAIsDeviceWithTheTablesCommands)
{
    using Recording = CPNS::ICHAI::Recording;
    CPNS::ICHAI& api = *chai;
    // The expected source is the CHAI's own device, not the local device that the fixture also
    // provides.
    const CPNS::DeviceID self = chai->GetCHAIDevice().GetDeviceID__();
    ASSERT_FALSE (self.IsNull());

    // These calls return 0 when the message was sent and 1 when it was not.
    EXPECT_EQ (api.BroadcastRecordingControl (Recording::kStart), 0u);
    EXPECT_EQ (api.SendRecordingControl (kPeer, Recording::kStart), 0u);
    EXPECT_EQ (api.SendRecordingControl (kPeer, Recording::kStart, 7), 0u);
    EXPECT_EQ (api.BroadcastRecordingControl (Recording::kStop), 0u);
    EXPECT_EQ (api.SendRecordingControl (kPeer, Recording::kStop), 0u);
    EXPECT_EQ (api.SendRecordingControl (kPeer, Recording::kStop, 0xFFFF), 0u);
    // The output number travels in 16 bits. Cut to that size, -1 would become 0xFFFF, the number
    // just accepted, and 0x10000 would become 0, so the range has to be checked before narrowing.
    EXPECT_EQ (api.SendRecordingControl (kPeer, Recording::kStop, -1), 1u) << "no output has that number";
    EXPECT_EQ (api.SendRecordingControl (kPeer, Recording::kStop, 0x10000), 1u) << "not cut to output 0";

    const std::uint32_t b = CPG::CCPMessage_SM_B_RecordingControl::messageCode;
    const std::uint32_t d = CPG::CCPMessage_SM_D_RecordingControl::messageCode;
    // Eight calls, six messages: the two refused calls must leave nothing. Start is command 1 and
    // stop is 2; with an output number they become 5 and 6, and the number travels as the
    // argument.
    const std::vector<RecordingSeen> expected = {
        {b, 1, 0, self, 0, {}}, {d, 1, 0, self, 1, kPeer}, {d, 5, 7, self, 1, kPeer},
        {b, 2, 0, self, 0, {}}, {d, 2, 0, self, 1, kPeer}, {d, 6, 0xFFFF, self, 1, kPeer},
    };
    // Waiting for "at least" the expected count lets a surplus message end the wait and then fail
    // the comparison.
    EXPECT_TRUE (WaitUntil ([&] { return RecordingControls (manager).size() >= expected.size(); }));
    EXPECT_TRUE (RecordingControls (manager) == expected);
}

TEST_F (CHAIOnTestManager, recordingControlIsNotReportedSentWithoutALink)
{
    // This fixture creates the CHAI but does not connect it, so both forms must report failure.
    EXPECT_EQ (chai->BroadcastRecordingControl (CPNS::ICHAI::Recording::kStart), 1u);
    EXPECT_EQ (chai->SendRecordingControl (CPNS::DeviceID (1, 2, 3, 0), CPNS::ICHAI::Recording::kStop, 1), 1u);
}

TEST_F (OutputOnTestManager, incomingCapacityIsAnnouncedToEverySourceAtOnce)
{
    CPNS::ICHAI& api = *chai;
    api.SetFlowControlIncomingCapacity (100);
    // The flow control state belongs to the CHAI and is touched under its lock. Counting a message
    // makes the peer module a known source, without which there would be nobody to announce the
    // next capacity to.
    chai->CHAILock();
    chai->GetFlowControl().CountIncoming (kPeerModule, device->GetIdentity(), 10);
    chai->CHAIUnlock();
    // Drops what has arrived so far, so that the first message below is the report for 300.
    peer.Clear();

    api.SetFlowControlIncomingCapacity (300);
    ASSERT_TRUE (peer.WaitForAppMessages (1));
    const auto report = peer.GetAppMessages().front();
    // Numbers are low byte first: FF FF is 65535, and 2C 01 00 00 is 0x012C, which is 300.
    EXPECT_EQ (report.payload, Bytes ({0x44, 0x00, 0xFF, 0xFF, 0x2C, 0x01, 0x00, 0x00}))
        << "consumed 65535 and the new capacity";
    ASSERT_EQ (report.destinations.size(), 1u);
    EXPECT_EQ (report.destinations[0].deviceID, kPeer) << "to the source's root";
    EXPECT_EQ (report.source.deviceID, device->GetIdentity());

    // A device made while a capacity is announced says so in its extended capabilities.
    CPNS::IBaseLocalDevice* later = api.AddLocalDevice (9, 1, 0, 0, 0, "later");
    ASSERT_NE (later, nullptr);
    EXPECT_EQ (later->GetExtendedDeviceCapabilities() & 0x2, 0x2u);
    EXPECT_EQ (device->GetExtendedDeviceCapabilities() & 0x2, 0u) << "made before any capacity";
}

TEST_F (OutputOnTestManager, aProxyOfOurOwnDeviceDescribesItAtOnceAndIsFoundAgain)
{
    CPNS::ICHAI& api = *chai;
    // Set to a non-zero value first; otherwise the zero expected of the proxy would prove nothing.
    api.SetCHAIGroups (0x4);
    CPNS::IRemoteDevice* proxy = api.CreateRemoteDeviceFromLocalDevice (device);
    ASSERT_NE (proxy, nullptr);
    // Words and name are copied while the lock is held, so the comparisons can run after it is
    // released.
    chai->CHAILock();
    const CPG::CDeclarationWords words = device->GetDeclarationWords();
    const CPNS::UTF8String name = device->GetFullName (1);
    chai->CHAIUnlock();
    namespace W = CPG::DeclarationWord;

    // Nothing is waited for before these checks: the description has to be complete when the call
    // returns.
    EXPECT_TRUE (proxy->IsValid());
    EXPECT_EQ (proxy->GetDeviceID(), device->GetIdentity());
    EXPECT_STREQ (proxy->GetName().GetText(), name.GetText());
    EXPECT_STREQ (proxy->GetMachineName().GetText(), api.GetVNMText().GetText());
    EXPECT_EQ (proxy->GetCHAIGroups(), 0u) << "groups are not copied";
    EXPECT_EQ (proxy->GetDeviceCapabilities(), words[W::deviceCapabilities]);
    EXPECT_EQ (proxy->GetOwnDeviceCapabilities(), words[W::ownDeviceCapabilities]);
    EXPECT_EQ (proxy->GetExtendedDeviceCapabilities(), words[W::extendedDeviceCapabilities]);

    CPNS::IRemoteDevice* again = api.CreateRemoteDeviceFromLocalDevice (device);
    EXPECT_EQ (again, proxy) << "the proxy the CHAI knows";
    // Two calls, count two: the CHAI's own knowledge of the proxy does not show in the counter.
    // The lookup by identity adds a third reference, and the three releases below match the three
    // calls.
    EXPECT_EQ (proxy->GetHookCounter(), 2u) << "acquired for each caller";
    CPNS::IRemoteDevice* byIdentity = api.CreateRemoteDevice (device->GetIdentity(), nullptr);
    EXPECT_EQ (byIdentity, proxy) << "known at once, so no identity request";
    byIdentity->Release();
    again->Release();
    proxy->Release();

    EXPECT_EQ (api.CreateRemoteDeviceFromLocalDevice (nullptr), nullptr);
    CPNS::IBaseLocalDevice* gone = api.AddLocalDevice (0x31, 1, 1, 0, 0, "Gone");
    ASSERT_NE (gone, nullptr);
    EXPECT_TRUE (api.RemoveLocalDevice (gone));
    // A removed device is no longer one of ours.
    EXPECT_EQ (api.CreateRemoteDeviceFromLocalDevice (gone), nullptr);
    EXPECT_TRUE (api.RemoveLocalDevice (gone)) << "removing twice does nothing the second time";
    // The repeated removal must not have taken out another device.
    EXPECT_EQ (chai->FindLocalDevice (device->GetIdentity()), static_cast<CPNS::IBaseLocalDevice*> (device));
}

TEST_F (CHAIOnTestManager, theApplicationsNameTitlesTheCHAIAndNamesItsDevice)
{
    chai->SetApplicationName ("VIMO");
    EXPECT_STREQ (chai->GetCHAITitle().GetText(), " [VIMO]");
    // Connect has not run, yet the CHAI's device is there and carries the name.
    ASSERT_NE (chai->GetCHAIDevice().GetDevice(), nullptr);
    EXPECT_STREQ (chai->GetCHAIDevice().GetDevice()->GetDisplayName().GetText(), "VIMO's CHAI");
}

TEST_F (CHAIOnTestManager, theMachineIdentifierIsTheSameBeforeAndAfterConnectingThoughConnectForgetsIt)
{
    const std::uint32_t before = chai->GetMachineID();
    ASSERT_EQ (chai->Connect(), 0u);
    EXPECT_EQ (chai->GetMachineID(), before);
    // Two zeros would also be equal, so the value itself is checked too.
    EXPECT_NE (before, 0u);
}

namespace
{
// Tells whether the CHAI's API lock was held when the watched thread read the clock.
class LockWatchingClock : public CHAITest::ManualClock
{
public:
    // Records only reads made by the watched thread. The CHAI's own thread may read the clock as
    // well, and its reads must not overwrite the result.
    std::uint64_t GetMicroseconds() const override
    {
        CPCHAI::CComputerCHAI* watching = chai.load();
        if (watching != nullptr && std::this_thread::get_id() == watched)
            heldWhenRead = watching->GetMutex().IsHeldByCurrentThread();
        return ManualClock::GetMicroseconds();
    }

    // Null means "not watching". It is atomic because the test changes it while the CHAI's thread
    // may be reading the clock.
    std::atomic<CPCHAI::CComputerCHAI*> chai{nullptr};
    // Taken at construction, so the clock must be built on the thread that later calls
    // GetLocalTime.
    std::thread::id watched = std::this_thread::get_id();
    mutable std::atomic<bool> heldWhenRead{false};
};
} // namespace

TEST (CHAILocalTime, isReadUnderTheAPILock)
{
    // Declared before the guard, so it is destroyed after the guard has shut down the CHAI that
    // uses it.
    LockWatchingClock clock;
    CPCHAI::CComputerCHAI* chai = CPCHAI::CComputerCHAI::Create (CHAITest::TestOptions (1, clock));
    ASSERT_NE (chai, nullptr);
    CHAITest::ShutdownGuard guard{chai};
    // Watching starts only now, so reads made during Create leave no trace.
    clock.chai = chai;

    // The qualified call bypasses the override. A virtual call here would be a read without the
    // lock on the watched thread and could reset the flag to false.
    EXPECT_EQ (chai->GetLocalTime(), clock.ManualClock::GetMicroseconds());
    EXPECT_TRUE (clock.heldWhenRead.load()) << "a pass in progress is waited for";
    clock.chai = nullptr;
}

// Addressed to a device of this CHAI, the container loops back inside the port.
TEST_F (OutputOnTestManager, recordingControlSentToOurOwnDeviceSwitchesItsOutputs)
{
    using Recording = CPNS::ICHAI::Recording;
    COutput* other = device->CreateOutput ("Other", 0);
    ASSERT_NE (other, nullptr);
    // Taking the lock for each look lets WaitUntil poll while the CHAI's thread switches the
    // outputs.
    auto recording = [&] (COutput* o)
    {
        chai->CHAILock();
        const bool on = o->IsRecording();
        chai->CHAIUnlock();
        return on;
    };
    CPNS::ICHAI& api = *chai;

    ASSERT_EQ (api.SendRecordingControl (device->GetIdentity(), Recording::kStart, other->GetOutputID()), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return recording (other); })) << "command 5";
    // This is meaningful only after the wait: once the other output records, the command has been
    // handled.
    EXPECT_FALSE (recording (output)) << "only the output numbered";

    ASSERT_EQ (api.SendRecordingControl (device->GetIdentity(), Recording::kStart), 0u);
    // The other output already records, so only the first one can show that the command without a
    // number arrived.
    ASSERT_TRUE (WaitUntil ([&] { return recording (output); })) << "command 1: every output";
    ASSERT_EQ (api.SendRecordingControl (device->GetIdentity(), Recording::kStop, other->GetOutputID()), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return ! recording (other); })) << "command 6";
    // As with starting, the wait on the numbered output comes first, and then the first output
    // must be unchanged.
    EXPECT_TRUE (recording (output));
    ASSERT_EQ (api.SendRecordingControl (device->GetIdentity(), Recording::kStop), 0u);
    EXPECT_TRUE (WaitUntil ([&] { return ! recording (output); })) << "command 2";
    // Broadcasts leave for the network manager, which the test manager does not echo.
}
