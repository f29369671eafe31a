/*
 * Tests the In, Out and hybrid virtual MIDI link devices, with messages sent to them as if from a
 * remote peer. What reaches an In device's inputs goes to the registered link handler while there
 * is one and otherwise to the plain MIDI sinks, and several tests switch between the two. The
 * device also keeps track of its sources, which come with a connect or a first note and go with a
 * disconnect, and tells the handler of the first and the last. Callbacks may come after the
 * sending call, so the tests wait for a log to grow before comparing it.
 */
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/Input.h"
#include "chordplex/devices/VMIDILinkHybridLocalDevice.h"
#include "chordplex/devices/VMIDILinkInLocalDevice.h"
#include "chordplex/devices/VMIDILinkOutLocalDevice.h"
#include "tests/chordplex/devices/DeviceTestSupport.h"
#include "tests/chordplex/devices/MIDITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace CHAITest;
using Log = std::vector<std::string>;

using LinkHandlers = MIDITest::LinkInLog;

class VMIDILinkDevice : public DeviceTest::ConnectedCHAI
{
protected:
    // On input 3, which stands for channel 2, this arrives as 92 3C 40: gate 16 makes it a
    // note-on, 0x3C is the note and 0x40 the velocity.
    void NoteFromPeer (const CPNS::Endpoint& target)
    {
        auto* note = CPCHAI::CAppEventMessage::Create (chai);
        ASSERT_NE (note, nullptr);
        note->SetGate (16);
        note->SetMIDINote (0x3C);
        note->SetMIDIImpulse (0x40);
        FromPeer (note, target);
    }

    // The same note reads "92 3C 40@3" in the sink's log, with the input's number, and "ch2:92 3C
    // 40" in the handler's, with the channel.
    MIDITest::RecordingSink sink;
    LinkHandlers handlers;
};

TEST_F (VMIDILinkDevice, kindsTakeTheirFixedWordsAndPorts)
{
    auto* in = CPCHAI::CVMIDILinkInLocalDevice::Create (chai, 0x50, 1, 0, 1, 0x7, 0x10, "In");
    auto* out = CPCHAI::CVMIDILinkOutLocalDevice::Create (chai, 0x51, 1, 0, 1, 0x7, 0x10, "Out");
    auto* both = CPCHAI::CVMIDILinkHybridLocalDevice::Create (chai, 0x52, 1, 0, 1, 0x7, 0x10, "Both");
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);
    ASSERT_NE (both, nullptr);
    // Port collections are looked into under the CHAI's lock, here and in the tests below.
    chai->CHAILock();
    EXPECT_EQ (in->GetObjectType(), 262u);
    EXPECT_EQ (out->GetObjectType(), 263u);
    EXPECT_EQ (both->GetObjectType(), 264u);
    // The masks check that certain bits are present and let others pass. For the Out device the
    // 0x7 given to Create is part of the mask, so the caller's bits have to survive next to the
    // kind's own.
    EXPECT_EQ (in->GetOwnDeviceCapabilities() & 0x40040001u, 0x40040001u);
    EXPECT_EQ (in->GetExtendedDeviceCapabilities() & 0x10u, 0x10u);
    EXPECT_EQ (out->GetOwnDeviceCapabilities() & 0x20000007u, 0x20000007u);
    EXPECT_EQ (out->GetExtendedDeviceCapabilities() & 0x20040001u, 0x20040001u);
    // Input 0 is the system input and 1 to 16 are the channels, which makes 17. The Out device has
    // one port more, and the hybrid has both sets: 17 + 18 = 35.
    EXPECT_EQ (in->GetInputs().GetCount(), 17u);
    EXPECT_EQ (out->GetOutputs().GetCount(), 18u);
    EXPECT_EQ (both->GetInputs().GetCount() + both->GetOutputs().GetCount(), 35u);
    chai->CHAIUnlock();
    EXPECT_EQ (out->SendChannelMessage (16, nullptr), 21u);
}

TEST_F (VMIDILinkDevice, handlerTakesTheMessagesFromTheSinksUntilItLeaves)
{
    auto* in = CPCHAI::CVMIDILinkInLocalDevice::Create (chai, 0x50, 1, 0, 1, 0, 0, "In");
    ASSERT_NE (in, nullptr);
    in->RegisterNotificationHandler (&sink);
    in->RegisterNotificationHandler (&handlers);
    chai->CHAILock();
    const CPNS::Endpoint third = in->GetInputs().Find (3)->GetEndpoint();
    chai->CHAIUnlock();

    NoteFromPeer (third);
    // Two entries from one note: the peer was not a source before, and its first message makes it
    // one.
    ASSERT_TRUE (WaitUntil ([&] { return Locked (handlers.log).size() >= 2; }));
    EXPECT_EQ (Locked (handlers.log), (Log{"connected", "ch2:92 3C 40"}));
    // The sink is registered too, so its empty log shows that the handler takes the messages
    // instead of sharing them.
    EXPECT_TRUE (Locked (sink.log).empty());

    NoteFromPeer (third);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (handlers.log).size() >= 3; }));
    EXPECT_EQ (Locked (handlers.log).back(), "ch2:92 3C 40") << "a known source changes nothing";

    in->UnregisterNotificationHandler (&handlers);
    NoteFromPeer (third);
    ASSERT_TRUE (WaitUntil ([&] { return ! Locked (sink.log).empty(); }));
    EXPECT_EQ (Locked (sink.log), (Log{"92 3C 40@3"}));
    EXPECT_EQ (Locked (handlers.log).size(), 3u);
}

TEST_F (VMIDILinkDevice, aNullHandlerThatEmptiesTheHandlersGivesTheMessagesBackToTheSinks)
{
    auto* in = CPCHAI::CVMIDILinkInLocalDevice::Create (chai, 0x50, 1, 0, 1, 0, 0, "In");
    ASSERT_NE (in, nullptr);
    in->RegisterNotificationHandler (&sink);
    chai->CHAILock();
    const CPNS::Endpoint third = in->GetInputs().Find (3)->GetEndpoint();
    chai->CHAIUnlock();
    // Typed, because the same method name registers sinks as well and a bare nullptr would not say
    // which kind is meant.
    CPNS::IVMIDILinkInLocalDevice_NotificationHandler* const none = nullptr;

    // Once on an empty collection, once clearing a registered handler.
    in->RegisterNotificationHandler (none);
    NoteFromPeer (third);
    // Waited for here so that this note is handled before the handler is registered; otherwise it
    // could end up there.
    ASSERT_TRUE (WaitUntil ([&] { return Locked (sink.log).size() >= 1; }));
    in->RegisterNotificationHandler (&handlers);
    in->RegisterNotificationHandler (none);
    NoteFromPeer (third);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (sink.log).size() >= 2; }));
    EXPECT_EQ (Locked (sink.log), (Log{"92 3C 40@3", "92 3C 40@3"}));
    EXPECT_TRUE (Locked (handlers.log).empty());
}

TEST_F (VMIDILinkDevice, connectionIsToldWhenTheFirstSourceCameAndWhenTheLastOneLeft)
{
    auto* in = CPCHAI::CVMIDILinkInLocalDevice::Create (chai, 0x50, 1, 0, 1, 0, 0, "In");
    ASSERT_NE (in, nullptr);
    in->RegisterNotificationHandler (&handlers);
    chai->CHAILock();
    const CPNS::Endpoint third = in->GetInputs().Find (3)->GetEndpoint();
    chai->CHAIUnlock();
    const CPNS::Endpoint second (CPNS::DeviceID (0x2222, 0x11, 5, 0), 7);
    using Control = CPCHAI::CAppInternalControlMessage;

    FromPeer (Control::CreateConnect (chai, 1), third);
    FromPeer (Control::CreateConnect (chai, 1), third, 0x3784, second);
    NoteFromPeer (third);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (handlers.log).size() >= 2; }));
    FromPeer (Control::CreateDisconnect (chai), third);
    // Nothing is expected from the disconnect, and an absence can't be waited for, so a note
    // follows as a marker: a "disconnected" would have to stand before it in the log.
    NoteFromPeer (third);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (handlers.log).size() >= 3; }));
    EXPECT_EQ (Locked (handlers.log), (Log{"connected", "ch2:92 3C 40", "ch2:92 3C 40"}))
        << "the second source is still there: nothing told; the note marks where";

    // The marker came from this source after it had left, and a note is enough to make its sender
    // a source again, so it has to leave a second time before the last one goes.
    FromPeer (Control::CreateDisconnect (chai), third);
    FromPeer (Control::CreateDisconnect (chai), third, 0x3784, second);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (handlers.log).size() >= 4; }));
    EXPECT_EQ (Locked (handlers.log), (Log{"connected", "ch2:92 3C 40", "ch2:92 3C 40", "disconnected"}));
}

TEST_F (VMIDILinkDevice, sourcesThatCameOrWentWhileAHandlerHeldTheInputsCountOnceItLeaves)
{
    auto* in = CPCHAI::CVMIDILinkInLocalDevice::Create (chai, 0x50, 1, 0, 1, 0, 0, "In");
    ASSERT_NE (in, nullptr);
    chai->CHAILock();
    const CPNS::Endpoint third = in->GetInputs().Find (3)->GetEndpoint();
    chai->CHAIUnlock();
    auto connected = [&]
    {
        chai->CHAILock();
        const bool is = in->GetTranslator().IsInputConnected();
        chai->CHAIUnlock();
        return is;
    };

    in->RegisterNotificationHandler (&handlers);
    NoteFromPeer (third);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (handlers.log).size() >= 2; }));
    // The translator's state must be right as soon as this call returns, as nothing is waited for
    // before the check.
    in->UnregisterNotificationHandler (&handlers);
    EXPECT_TRUE (connected()) << "active sensing goes to the sinks for the source that came";

    in->RegisterNotificationHandler (&handlers);
    FromPeer (CPCHAI::CAppInternalControlMessage::CreateDisconnect (chai), third);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (handlers.log).size() >= 3; }));
    in->UnregisterNotificationHandler (&handlers);
    EXPECT_FALSE (connected()) << "and stops for the one that left";
}

TEST_F (VMIDILinkDevice, theSystemInputsClockGoesToTheHandlerAloneWhileOneIsRegistered)
{
    auto* in = CPCHAI::CVMIDILinkInLocalDevice::Create (chai, 0x50, 1, 0, 1, 0, 0, "In");
    ASSERT_NE (in, nullptr);
    in->RegisterNotificationHandler (&sink);
    in->RegisterNotificationHandler (&handlers);
    chai->CHAILock();
    const CPNS::Endpoint system = in->GetInputs().Find (0)->GetEndpoint();
    chai->CHAIUnlock();
    using Control = CPCHAI::CAppInternalControlMessage;
    // Command 1 is logged as cmd1, the sync as a tick, and command 4 with position 96 as pos96:
    // three callbacks in the order sent.
    FromPeer (Control::CreateClockSetPosition (chai, 1, 0, 0, false), system);
    FromPeer (Control::CreateClockSync (chai, 0, 1, 0), system);
    FromPeer (Control::CreateClockSetPosition (chai, 4, 0, 96, false), system);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (handlers.log).size() >= 3; }));
    EXPECT_EQ (Locked (handlers.log), (Log{"cmd1", "tick", "pos96"}));
    EXPECT_TRUE (Locked (sink.log).empty());

    in->UnregisterNotificationHandler (&handlers);
    FromPeer (Control::CreateClockSync (chai, 0, 1, 0), system);
    ASSERT_TRUE (WaitUntil ([&] { return ! Locked (sink.log).empty(); }));
    // With the handler gone the same sync reaches the sink as F8, MIDI's timing clock byte.
    EXPECT_EQ (Locked (sink.log), (Log{"F8"}));
}

TEST_F (VMIDILinkDevice, aHybridWhoseInHandlersCameAndWentHearsEachClockOutputNoticeOnce)
{
    struct OutLog : CPNS::IVMIDILinkOutLocalDevice_NotificationHandler
    {
        void OnVMIDILinkOut_ConnectionChange (CPNS::IBaseLocalDevice*, bool connected) override
        {
            log.push_back (connected ? "connected" : "disconnected");
        }
        void OnVMIDILinkOut_DataConsumed (CPNS::IBaseLocalDevice*) override { log.push_back ("consumed"); }
        Log log;
    } out;
    auto* both = CPCHAI::CVMIDILinkHybridLocalDevice::Create (chai, 0x52, 1, 0, 1, 0, 0, "Both");
    ASSERT_NE (both, nullptr);
    both->RegisterNotificationHandler (&out);
    // If a turn left a registration behind on the clock output, its notices would come more than
    // once and the log below would hold repeated entries.
    for (int i = 0; i < 3; ++i)
    {
        both->RegisterNotificationHandler (&handlers);
        both->UnregisterNotificationHandler (&handlers);
    }

    // A sysex on the "Clock" output waits for its destination's data-consumed report.
    chai->CHAILock();
    CPCHAI::COutput* clock = both->GetTranslator().GetClockOutput();
    ASSERT_NE (clock, nullptr);
    clock->AddDestination (DeviceTest::kPeerInput);
    both->MarkEndpointReachable (DeviceTest::kPeerInput, false, false);
    auto* sysex = CPCHAI::CAppMIDISysex::Create (chai);
    const std::uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
    sysex->SetBlock (1, sizeof bytes, bytes);
    EXPECT_EQ (clock->Send (sysex), 0u);
    // Gives up the reference from Create, and does so after Send, which must not be handed a
    // message already freed.
    sysex->Release();
    const CPNS::Endpoint clockEndpoint = clock->GetEndpoint();
    chai->CHAIUnlock();
    FromPeer (CPCHAI::CAppInternalControlMessage::CreateDataConsumed (chai), clockEndpoint);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (out.log).size() >= 2; }));
    EXPECT_EQ (Locked (out.log), (Log{"connected", "consumed"}));
}

TEST_F (VMIDILinkDevice, aLinkWhoseOutputsWereRemovedHasNoClockLeftToSendOn)
{
    auto* out = CPCHAI::CVMIDILinkOutLocalDevice::Create (chai, 0x51, 1, 0, 1, 0, 0, "Out");
    ASSERT_NE (out, nullptr);
    // Takes the clock output away with the rest, so both sends must cope with its absence and
    // answer that there is no destination.
    out->RemoveAllOutputs();
    EXPECT_EQ (out->GetOutputCount(), 0);
    EXPECT_EQ (out->SendClockTick(), CPCHAI::COutput::kNoDestination);
    EXPECT_EQ (out->SendClockStart(), CPCHAI::COutput::kNoDestination);
}

TEST_F (VMIDILinkDevice, aHybridWithoutItsSystemInputAnswersDataConsumedWith10)
{
    auto* both = CPCHAI::CVMIDILinkHybridLocalDevice::Create (chai, 0x52, 1, 0, 1, 0, 0, "Both");
    ASSERT_NE (both, nullptr);
    // The system input exists but has no source to report to, which gives 21; without the input
    // itself the answer is 10.
    EXPECT_EQ (both->DataConsumed(), 21u) << "no source yet";
    both->RemoveAllInputs();
    EXPECT_EQ (both->DataConsumed(), 10u);
}

} // namespace
