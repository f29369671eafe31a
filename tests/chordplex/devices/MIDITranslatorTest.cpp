/*
 * Runs the translator inside a plain device on the test manager, with a scripted peer as the far
 * end in both directions. Bytes given to the translator leave through the device's outputs and are
 * read back from what the peer received; messages from the peer arrive at the inputs and end as
 * text in a recording sink. Translator calls and sink reads take the CHAI lock, and tests wait for
 * a visible effect before checking results. Timed behaviour is stepped on the test clock rather
 * than waited for.
 */
#include "chordplex/devices/MIDITranslator.h"
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMessageFactory.h"
#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/FlowControl.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IMIDISysexMessage.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/Output.h"
#include "chordplex/devices/MessageToMIDI.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tests/chordplex/devices/DeviceTestSupport.h"
#include "tests/chordplex/devices/MIDITestSupport.h"
#include "tools/cpmanager/RemotePeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace CHAITest;
using Log = std::vector<std::string>;

using DeviceTest::kPeer;
using DeviceTest::kPeerInput;

// A translator in a plain device on the test manager, its "Sys" and "Ch1"
// outputs sending to a peer that answers probes.
class MIDITranslatorOnTestManager : public DeviceTest::ConnectedCHAI
{
protected:
    void SetUp() override
    {
        ConnectedCHAI::SetUp();
        device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (0x31, 1, 1, 0, 0, "MIDI"));
        ASSERT_NE (device, nullptr);
        chai->CHAILock();
        translator = std::make_unique<CPCHAI::CMIDITranslator> (*device);
        // The result is kept and asserted only after the unlock, because a failing ASSERT returns
        // at once and would leave the lock held.
        const bool setUp =
            translator->Setup (CPCHAI::CMIDITranslator::kMIDIToNetwork | CPCHAI::CMIDITranslator::kNetworkToMIDI);
        translator->GetSinks().Register (&sink);
        chai->CHAIUnlock();
        ASSERT_TRUE (setUp);
        for (std::uint16_t id : {CPCHAI::CMIDITranslator::kSystemOutput, CPCHAI::CMIDITranslator::kFirstChannelOutput})
        {
            ASSERT_EQ (Output (id)->AddDestination (kPeerInput), 0u);
            // A new destination starts out disabled until the peer has answered its probe; a test
            // sending earlier could lose its messages.
            ASSERT_TRUE (WaitUntil ([&] { return ! Output (id)->GetDestination (0).disabled; }));
        }
        // The connect messages are removed here so that the tests' message counts and logs begin
        // with their own traffic.
        ASSERT_TRUE (peer.WaitForAppMessages (2)); // the two connects
        peer.Clear();
    }
    void TearDown() override
    {
        // The translator refers to the device, so it has to go, under the lock, before the base
        // class takes the manager down.
        chai->CHAILock();
        translator.reset();
        chai->CHAIUnlock();
        ConnectedCHAI::TearDown();
    }

    CPCHAI::COutput* Output (std::uint16_t id) { return device->GetOutputs().Get (id); }

    // Makes one call under the lock and passes on its result: 30 means that a message is held, and
    // the consumed count tells where to continue.
    std::uint32_t SendMIDI (const MIDITest::Bytes& bytes, std::uint16_t* consumed = nullptr)
    {
        chai->CHAILock();
        const std::uint32_t result =
            translator->TranslateMIDIBytes ((std::uint16_t)bytes.size(), bytes.data(), true, consumed);
        chai->CHAIUnlock();
        return result;
    }

    // With no bytes: the held message alone is sent again.
    std::uint32_t Retry()
    {
        chai->CHAILock();
        const std::uint32_t result =
            translator->TranslateMIDIBytes (CPCHAI::CMIDIStreamParser::kRetrySize, nullptr, true, nullptr);
        chai->CHAIUnlock();
        return result;
    }

    void DataConsumedFrom (CPCHAI::COutput& output)
    {
        // Acts as the receiver confirming to this output that it has used the data. A sysex block
        // that is not the last one makes the output wait for this before the next block may leave.
        FromPeer (CPCHAI::CAppInternalControlMessage::CreateDataConsumed (chai), output.GetEndpoint(),
                  CPCHAI::CFlowControl::kReportContainerHeader);
    }

    // What the peer received, each message read back and written as MIDI.
    Log Received()
    {
        Log log;
        for (const auto& m : peer.GetAppMessages())
        {
            // Each message created here is owned by this loop and released at its end; unreadable
            // payloads leave a line in the log, so they fail the comparison instead of vanishing.
            auto* message = CPCHAI::CAppMessageFactory::CreateFromPayload (chai, m.kindByte, m.payload.data(),
                                                                           m.payload.data() + m.payload.size());
            if (message == nullptr)
            {
                log.push_back ("unreadable");
                continue;
            }
            CPCHAI::CMessageToMIDI::Buffer bytes;
            std::uint8_t size = 0;
            // Only the size of a sysex block is logged. The byte count stays 0 on this path, which
            // keeps the block from adding a second line below.
            if (auto* block = message->ToMIDISysexMessage())
                log.push_back ((block->IsLastBlock() ? "sx+:" : "sx:") + std::to_string (block->GetDataSize()));
            else if (m.source.inoutID == CPCHAI::CMIDITranslator::kSystemOutput)
                size = CPCHAI::CMessageToMIDI::EncodeSystem (*message, bytes);
            else
                size = CPCHAI::CMessageToMIDI::EncodeChannel (
                    (std::uint8_t) (m.source.inoutID - CPCHAI::CMIDITranslator::kFirstChannelOutput), *message, bytes);
            if (size != 0)
                log.push_back (MIDITest::Hex (bytes, size));
            message->Release();
        }
        return log;
    }

    std::size_t SignalsToPeer (std::uint16_t code)
    {
        std::size_t n = 0;
        // Searches everything received since the test began, so the count is a running total; an
        // expected 1 also proves that no second signal came.
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                    n += s != nullptr && s->GetSignal() == code ? 1 : 0;
                                });
        return n;
    }

    CPMGR::CRemotePeer peer{script, {kPeer}};
    MIDITest::RecordingSink sink;
    CPCHAI::CBaseLocalDevice* device = nullptr;
    std::unique_ptr<CPCHAI::CMIDITranslator> translator;
};

TEST_F (MIDITranslatorOnTestManager, setupMakesClockSystemAndSixteenChannelOutputs)
{
    ASSERT_EQ (device->GetOutputs().GetCount(), 18u);
    EXPECT_EQ (std::string (Output (0)->GetName().GetText()), "Clock");
    // Each kind of output has its own exact capability value, compared whole here and not through
    // a mask.
    EXPECT_EQ (Output (0)->GetCapabilities(), 0x88000u);
    EXPECT_EQ (std::string (Output (1)->GetName().GetText()), "Sys");
    EXPECT_EQ (Output (1)->GetCapabilities(), 0x4000000Cu);
    EXPECT_EQ (std::string (Output (17)->GetName().GetText()), "Ch16");
    EXPECT_EQ (Output (2)->GetCapabilities(), 0x8000000Du);
    EXPECT_EQ (Output (0)->GetSectionID(), CPNS::SectionID (0x2000000000000001ull, 0));
    EXPECT_EQ (Output (1)->GetSectionID(), CPNS::SectionID (0x1000000000000002ull, 0));
    // Output IDs run clock 0, system 1, channels 2 to 17, while the section numbers have system 0
    // and channels 1 to 16. Ch16 is therefore output 17 in section position 16.
    EXPECT_EQ (Output (17)->GetSectionID(), CPNS::SectionID (0x1000000000000002ull, 16));
    // 0xFFFF in place of a position asks for the name of the section itself.
    EXPECT_EQ (std::string (device->GetSectionName (CPNS::SectionID (0x1000000000000002ull, 0xFFFF)).GetText()),
               "Separate streams");
    EXPECT_EQ (std::string (device->GetSectionName (CPNS::SectionID (0x2000000000000001ull, 0xFFFF)).GetText()),
               "Clock");
}

TEST_F (MIDITranslatorOnTestManager, setupMakesTheSystemInputAndSixteenChannelInputs)
{
    ASSERT_EQ (device->GetInputs().GetCount(), 17u);
    EXPECT_EQ (std::string (device->GetInputs().Find (0)->GetName().GetText()), "Sys|Clock");
    // Clock shares input 0 with the system messages, so a channel input's ID equals its channel
    // number; channel output IDs are one higher.
    EXPECT_EQ (device->GetInputs().Find (0)->GetCapabilities(), 0x4008800Cu);
    EXPECT_EQ (std::string (device->GetInputs().Find (16)->GetName().GetText()), "Ch16");
    // The section position of this input is its ID plus one, unlike that of the channel outputs,
    // where it is the ID minus one.
    EXPECT_EQ (device->GetInputs().Find (3)->GetSectionID(), CPNS::SectionID (0x1000000000000002ull, 4));
}

TEST_F (MIDITranslatorOnTestManager, messageOnAChannelInputReachesTheSinksAsMIDIWithItsSender)
{
    auto* note = CPCHAI::CAppEventMessage::Create (chai);
    note->SetGate (16);
    note->SetMIDINote (0x3C);
    note->SetMIDIImpulse (0x40);
    FromPeer (note, device->GetInputs().Find (3)->GetEndpoint(), 0x3784);
    ASSERT_TRUE (WaitUntil ([&] { return ! Locked (sink.log).empty(); }));
    // Status 92 comes from the input the note arrived on, the third channel; the 3 after "@" is
    // the sender's own inout ID.
    EXPECT_EQ (Locked (sink.log), (Log{"92 3C 40@3"}));
    chai->CHAILock();
    EXPECT_TRUE (translator->IsInputConnected());
    chai->CHAIUnlock();
}

TEST_F (MIDITranslatorOnTestManager, activeSensingGoesToTheSinksWhileAnInputIsConnected)
{
    // A condition that is never true makes this step the full 500 ms, long enough for a sensing
    // byte to show up if one were sent.
    StepUntil (*chai, clock, 500, [] { return false; });
    EXPECT_TRUE (Locked (sink.log).empty()) << "no input connected yet";

    auto* note = CPCHAI::CAppEventMessage::Create (chai);
    note->SetGate (16);
    note->SetMIDINote (0x3C);
    // A message from the peer is enough to make the input count as connected, and that starts the
    // sensing bytes.
    FromPeer (note, device->GetInputs().Find (1)->GetEndpoint());
    ASSERT_TRUE (WaitUntil ([&] { return Locked (sink.log).size() == 1; }));
    StepUntil (*chai, clock, 1000, [&] { return Locked (sink.log).size() > 1; });
    EXPECT_EQ (Locked (sink.log).back(), "FE");

    chai->CHAILock();
    translator->EnableActiveSensing (false);
    // Read under the same lock as the switch-off, so no sensing byte can slip in between and make
    // the count wrong.
    const std::size_t before = sink.log.size();
    chai->CHAIUnlock();
    StepUntil (*chai, clock, 500, [] { return false; });
    EXPECT_EQ (Locked (sink.log).size(), before);
}

TEST_F (MIDITranslatorOnTestManager, midiReachesThePeerAsWholeMessages)
{
    MIDITest::Bytes input{0x90, 0x3C, 0x40, 0x3C, 0x00, 0xE0, 0x00, 0x40, 0xF0};
    for (int i = 0; i < 200; ++i)
        input.push_back ((std::uint8_t) (i & 0x7F));
    input.push_back (0xF7);
    std::uint16_t consumed = 0;
    ASSERT_EQ (SendMIDI (input, &consumed), 0u);
    // The first three messages take 8 bytes: note-on, running-status note with zero velocity, and
    // pitch bend. One full sysex block of 128 follows, leaving 74.
    ASSERT_EQ (consumed, 8u + 128u);
    // The first block waits for the receiver's confirmation: the last one is held meanwhile.
    const MIDITest::Bytes rest (input.begin() + consumed, input.end());
    ASSERT_EQ (SendMIDI (rest, &consumed), 30u);
    EXPECT_EQ (consumed, rest.size());
    DataConsumedFrom (*Output (CPCHAI::CMIDITranslator::kSystemOutput));
    // A retry without bytes returns 6 when the held block gets through, so the loop waits for
    // anything but 30 rather than for 0.
    ASSERT_TRUE (WaitUntil ([&] { return Retry() != 30; }));
    ASSERT_TRUE (peer.WaitForAppMessages (5));
    EXPECT_EQ (Received(), (Log{"90 3C 40", "90 3C 00", "E0 00 40", "sx:128", "sx+:74"}));
}

TEST_F (MIDITranslatorOnTestManager, blockedTransportHoldsTheNoteUntilTheRetry)
{
    ASSERT_TRUE (script.SendTransportFlowControl (1));
    // The flow control message is handled asynchronously; sending before it has taken effect would
    // let the first note through.
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->CHAILock();
            const bool blocked = chai->GetFlowControl().IsTransportBlocked();
            chai->CHAIUnlock();
            return blocked;
        }));
    std::uint16_t consumed = 0;
    EXPECT_EQ (SendMIDI ({0x90, 0x3C, 0x40, 0x3D, 0x40}, &consumed), 30u);
    EXPECT_EQ (consumed, 3u);
    ASSERT_TRUE (script.SendTransportFlowControl (0));
    // Repeating these bytes is harmless: while the first note is still refused none of them are
    // taken. Once it leaves, they are read with the running status 90 from the earlier call.
    ASSERT_TRUE (WaitUntil ([&] { return SendMIDI ({0x3D, 0x40}) == 0; }));
    ASSERT_TRUE (peer.WaitForAppMessages (2));
    EXPECT_EQ (Received(), (Log{"90 3C 40", "90 3D 40"}));
}

TEST_F (MIDITranslatorOnTestManager, lostActiveSensingSignalsTheDestinationDeviceOnce)
{
    // The watch starts only with a sensing byte, so one has to be sent before silence can count as
    // a loss.
    ASSERT_EQ (SendMIDI ({0xFE}), 0u);
    const std::uint64_t spent =
        StepUntil (*chai, clock, 2000, [&] { return SignalsToPeer (CPCHAI::CMIDITranslator::kSensingLostSignal) > 0; });
    EXPECT_GE (spent, 800u);
    // The loss is due at 800 ms; the upper limit leaves room for the interval at which the
    // translator checks.
    EXPECT_LT (spent, 1100u);
    StepUntil (*chai, clock, 1000, [] { return false; });
    // The system and first channel outputs both lead to this peer, yet it must get one signal, not
    // one per output.
    EXPECT_EQ (SignalsToPeer (CPCHAI::CMIDITranslator::kSensingLostSignal), 1u);
}

TEST_F (MIDITranslatorOnTestManager, panicSignalsTheDestinationDevice)
{
    chai->CHAILock();
    translator->Panic();
    chai->CHAIUnlock();
    // Panic sends the same signal as lost sensing, so the far side reacts to both in the same way.
    EXPECT_TRUE (WaitUntil ([&] { return SignalsToPeer (CPCHAI::CMIDITranslator::kSensingLostSignal) == 1; }));
}

} // namespace

namespace
{

TEST_F (MIDITranslatorOnTestManager, signalsOfLostSensingOrResetSilenceEveryChannelAndOthersDoNothing)
{
    // The two codes that silence are tested with their neighbours on both sides, so a range check
    // that is off by one fails. 16 lines are one reset per channel.
    const struct
    {
        std::uint16_t code;
        std::size_t lines;
    } rows[] = {{0x3000, 16}, {0x3001, 16}, {0x3002, 0}, {0x2FFF, 0}};
    for (const auto& row : rows)
    {
        chai->CHAILock();
        sink.log.clear();
        chai->CHAIUnlock();
        CPG::CCPContainerMessage container;
        container.AddSM_SignalToDevice (0, kPeer, device->GetIdentity(), row.code, 0, 0, 0, 0, {}, {});
        // Returns only after the signal has been dispatched; without that, the rows expecting no
        // lines would pass before anything was handled.
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, container));
        const Log log = Locked (sink.log);
        ASSERT_EQ (log.size(), row.lines) << std::hex << row.code;
        if (row.lines != 0)
        {
            EXPECT_EQ (log.front(), "B0 7B 00 B0 79 00");
            EXPECT_EQ (log.back(), "BF 7B 00 BF 79 00");
        }
    }
}

TEST_F (MIDITranslatorOnTestManager, aListenerStoppingTheClockOutputTurnsTimingClocksOffUntilItStartsAgain)
{
    // Takes the lock on each call, which lets WaitUntil poll it without holding up the handling of
    // the peer's message.
    auto enabled = [&]
    {
        chai->CHAILock();
        const bool on = translator->IsClockEnabled();
        chai->CHAIUnlock();
        return on;
    };
    ASSERT_TRUE (enabled());
    const CPNS::Endpoint clock = Output (CPCHAI::CMIDITranslator::kClockOutput)->GetEndpoint();
    // The listener sends commands back to the clock output: 2 is stop and 3 is continue. They
    // change only whether timing clocks are passed on, as seen through IsClockEnabled.
    FromPeer (CPCHAI::CAppInternalControlMessage::CreateClockCommand (chai, 2, true), clock);
    ASSERT_TRUE (WaitUntil ([&] { return ! enabled(); }));
    FromPeer (CPCHAI::CAppInternalControlMessage::CreateClockCommand (chai, 3, true), clock);
    EXPECT_TRUE (WaitUntil (enabled));
}

TEST_F (MIDITranslatorOnTestManager, theSystemInputsClockBecomesTimingTransportAndSongPositionBytes)
{
    const CPNS::Endpoint system = device->GetInputs().Find (CPCHAI::CMIDITranslator::kSystemInput)->GetEndpoint();
    using Control = CPCHAI::CAppInternalControlMessage;
    FromPeer (Control::CreateClockSetPosition (chai, 1, 0, 0, false), system);
    FromPeer (Control::CreateClockSync (chai, 0, 1, 0), system);
    // Divided by 4 this is 0x21 * 128 + 0x10, so the low seven bits give 10 and the high seven
    // give 21.
    FromPeer (Control::CreateClockSetPosition (chai, 4, 0, (0x21 << 9) | (0x10 << 2), false), system);
    FromPeer (Control::CreateClockSetPosition (chai, 4, 0, 0x10000, false), system); // beyond 14 bits: nothing
    // Stop comes after the position that is too large, so an FC right behind F2 10 21 shows that
    // the bad position wrote nothing.
    FromPeer (Control::CreateClockSetPosition (chai, 2, 0, 0, false), system);
    ASSERT_TRUE (WaitUntil ([&] { return Locked (sink.log).size() >= 4; }));
    EXPECT_EQ (Locked (sink.log), (Log{"FA", "F8", "F2 10 21", "FC"}));
}

} // namespace
