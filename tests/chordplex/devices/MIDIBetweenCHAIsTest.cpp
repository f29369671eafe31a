/*
 * Sends MIDI through two complete CHAIs joined by a test router and compares what comes out at the
 * far end. Bytes or messages enter a device on the sender, leave by its clock, system or channel
 * output, cross the router and reach a recording handler on the receiver. The fixtures create the
 * devices, connect both CHAIs and then the ports, in that order. Everything arrives on other
 * threads, so the tests wait for a number of log entries and copy the log under the CHAI's lock
 * before comparing it.
 */
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/FlowControl.h"
#include "chordplex/core/Output.h"
#include "chordplex/devices/CP2MIDILocalDevice.h"
#include "chordplex/devices/DeviceKinds.h"
#include "chordplex/devices/IVMIDILinkInLocalDevice.h"
#include "chordplex/devices/IVMIDILinkOutLocalDevice.h"
#include "chordplex/devices/MIDI2CPLocalDevice.h"
#include "tests/chordplex/core/CHAIPairTestSupport.h"
#include "tests/chordplex/devices/MIDITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace CHAITest;
using Log = std::vector<std::string>;

// Two CHAIs with every device kind on one test manager in router mode; the
// first sends, the second receives. Devices are declared when their CHAI
// connects, so a test makes its devices before ConnectBoth.
class TwoCHAIsOnRouter : public CHAIPairOnRouter
{
protected:
    // Extends the pair's options instead of replacing them; the link operations return null on a
    // CHAI that has no device kinds.
    CPCHAI::CCHAIOptions Options() override
    {
        CPCHAI::CCHAIOptions options = CHAIPairOnRouter::Options();
        options.deviceKinds = &CPCHAI::CDeviceKinds::Get();
        return options;
    }

    void ConnectBoth (CPNS::IBaseLocalDevice& from, CPNS::IBaseLocalDevice& to)
    {
        ASSERT_EQ (sender->Connect(), 0u);
        ASSERT_EQ (receiver->Connect(), 0u);
        // Connecting does not yet mean that the router knows the devices; a destination added
        // earlier could name a device it cannot reach.
        ASSERT_TRUE (router.WaitForDeclared (from.GetDeviceID(), kPatience));
        ASSERT_TRUE (router.WaitForDeclared (to.GetDeviceID(), kPatience));
    }
    // The sending device's clock, system and first channel outputs to the receiving device's matching inputs,
    // each reachable and the clock's listener resolution known.
    void ConnectPorts (CPNS::IBaseLocalDevice& from, CPNS::IBaseLocalDevice& to)
    {
        // Has to be set before the first call of Output, which looks up the outputs of this
        // device.
        sendingDevice = dynamic_cast<CPCHAI::CBaseLocalDevice*> (&from);
        ASSERT_NE (sendingDevice, nullptr);
        // The clock and system outputs share the receiver's system input; channel messages go to
        // input 1.
        const std::uint16_t pairs[][2] = {
            {CPCHAI::CMIDITranslator::kClockOutput, CPCHAI::CMIDITranslator::kSystemInput},
            {CPCHAI::CMIDITranslator::kSystemOutput, CPCHAI::CMIDITranslator::kSystemInput},
            {CPCHAI::CMIDITranslator::kFirstChannelOutput, 1}};
        for (const auto& pair : pairs)
        {
            ASSERT_EQ (Output (pair[0])->AddDestination (CPNS::Endpoint (to.GetDeviceID(), pair[1])), 0u);
            // A new destination counts as disabled until its probe is answered. Index 0 is the one
            // just added, so the outputs must have no destinations beforehand.
            ASSERT_TRUE (WaitUntil ([&] { return ! Output (pair[0])->GetDestination (0).disabled; }))
                << "the receiving CHAI answers the probe through the router";
        }
        // Timing clocks go only to a listener that has told its resolution.
        ASSERT_TRUE (WaitUntil (
            [&]
            {
                // Output takes the same lock again while it is held here, so this relies on a lock
                // that one thread may take twice. Holding it throughout keeps the item valid while
                // its resolution is read.
                sender->CHAILock();
                const CPCHAI::CDestinationItem* item = nullptr;
                Output (CPCHAI::CMIDITranslator::kClockOutput)->GetDestinations().Get (0, item);
                const bool told = item != nullptr && item->clockResolution != 0;
                sender->CHAIUnlock();
                return told;
            }));
    }
    CPCHAI::COutput* Output (std::uint16_t id)
    {
        sender->CHAILock();
        CPCHAI::COutput* output = sendingDevice->GetOutputs().Get (id);
        sender->CHAIUnlock();
        return output;
    }

    // These are other names for the base fixture's pointers and not copies, so they show whatever
    // the base assigns later in its SetUp.
    CPCHAI::CComputerCHAI*& sender = first;
    CPCHAI::CComputerCHAI*& receiver = second;
    CPCHAI::CBaseLocalDevice* sendingDevice = nullptr;
};

// MIDI goes into a bridge on the first CHAI and comes out of the sinks of a bridge on the second.
class MIDIBetweenCHAIs : public TwoCHAIsOnRouter
{
protected:
    void SetUp() override
    {
        TwoCHAIsOnRouter::SetUp();
        in = CPCHAI::CMIDI2CPLocalDevice::Create (sender, 0x40, 1, 0, 1, 0, 0, "From MIDI");
        out = CPCHAI::CCP2MIDILocalDevice::Create (receiver, 0x41, 1, 0, 1, 0, 0, "To MIDI");
        ASSERT_NE (in, nullptr);
        ASSERT_NE (out, nullptr);
        // Registered before connecting, so that nothing the bridge reports from then on is missed.
        out->RegisterNotificationHandler (&sink);
        ConnectBoth (*in, *out);
        ConnectPorts (*in, *out);
    }

    std::uint32_t SendMIDI (const MIDITest::Bytes& bytes, std::uint16_t* consumed = nullptr)
    {
        // The count of bytes taken can be smaller than the size given; the caller then has to
        // offer the rest again.
        return in->SendMIDI ((std::uint16_t)bytes.size(), bytes.data(), true, consumed);
    }
    // Brings no new bytes: kRetrySize with a null pointer makes the bridge try again to send what
    // it holds.
    std::uint32_t Retry() { return in->SendMIDI (CPCHAI::CMIDIStreamParser::kRetrySize, nullptr, true, nullptr); }
    // What the receiver's sinks got, without the active sensing it makes up itself.
    Log Received()
    {
        receiver->CHAILock();
        Log log;
        // Drops only lines that are exactly "FE". They come by time and not by input, and would
        // make counts and comparisons vary.
        for (const auto& line : sink.log)
            if (line != "FE")
                log.push_back (line);
        receiver->CHAIUnlock();
        return log;
    }
    bool WaitForReceived (std::size_t count)
    {
        // At least, not exactly: a surplus message does not stop the wait but shows up when the
        // whole log is compared.
        return WaitUntil ([&] { return Received().size() >= count; });
    }
    void BlockTransport (bool blocked)
    {
        ASSERT_TRUE (script.SendTransportFlowControl (blocked ? 1 : 0, router.FindConnection (in->GetDeviceID())));
        // The block travels as a message to the sender, so its effect is awaited; a note sent at
        // once could still slip through.
        ASSERT_TRUE (WaitUntil (
            [&]
            {
                sender->CHAILock();
                const bool now = sender->GetFlowControl().IsTransportBlocked();
                sender->CHAIUnlock();
                return now == blocked;
            }));
    }

    CPCHAI::CMIDI2CPLocalDevice* in = nullptr;
    CPCHAI::CCP2MIDILocalDevice* out = nullptr;
    MIDITest::RecordingSink sink;
};

TEST_F (MIDIBetweenCHAIs, channelMessagesComeOutWholeWithTheirStatusRestated)
{
    // Fourteen bytes hold five messages, because the second note, 3C 00, uses the running status
    // 90. It must come out as 90 3C 00, with its status restored and not turned into a note-off.
    const MIDITest::Bytes input{0x90, 0x3C, 0x40, 0x3C, 0x00, 0xE0, 0x00, 0x40, 0xE0, 0x7F, 0x7F, 0x80, 0x3D, 0x10};
    std::uint16_t consumed = 0;
    ASSERT_EQ (SendMIDI (input, &consumed), 0u);
    EXPECT_EQ (consumed, input.size());
    ASSERT_TRUE (WaitForReceived (5));
    // The log ends these lines with the number of the sending output, which shows the path a
    // message took.
    const std::string from = "@" + std::to_string (CPCHAI::CMIDITranslator::kFirstChannelOutput);
    EXPECT_EQ (Received(),
               (Log{"90 3C 40" + from, "90 3C 00" + from, "E0 00 40" + from, "E0 7F 7F" + from, "80 3D 10" + from}));
}

TEST_F (MIDIBetweenCHAIs, aSysexOfTwoHundredBytesArrivesAsTwoBlocksOnceTheFirstIsConsumed)
{
    const MIDITest::Bytes input = MIDITest::Sysex (200);
    std::uint16_t consumed = 0;
    ASSERT_EQ (SendMIDI (input, &consumed), 0u);
    // The call succeeds with only part taken. The 202 bytes are F0, 200 data bytes and F7; the
    // first block is F0 with 127 data bytes, which leaves 74.
    ASSERT_EQ (consumed, 128u);
    ASSERT_TRUE (WaitForReceived (1));
    const MIDITest::Bytes rest (input.begin() + consumed, input.end());
    EXPECT_EQ (SendMIDI (rest, &consumed), 30u) << "the last block waits for the first to be consumed";
    // The receiver reports the first block as consumed. That news must cross the router before the
    // sender may go on, hence the repeated tries below, which pass no bytes because the bridge
    // already holds the last block.
    EXPECT_EQ (out->DataConsumed(), 0u);
    ASSERT_TRUE (WaitUntil ([&] { return Retry() != 30; }));
    ASSERT_TRUE (WaitForReceived (2));

    const Log log = Received();
    ASSERT_EQ (log.size(), 2u);
    const std::string from = "@" + std::to_string (CPCHAI::CMIDITranslator::kSystemOutput);
    EXPECT_EQ (log[0], "sx:" + MIDITest::Hex (input.data(), 128) + from);
    // The prefix "sx+" marks the continuation of a sysex, in contrast to "sx" for its first block.
    EXPECT_EQ (log[1], "sx+:" + MIDITest::Hex (input.data() + 128, 74) + from) << "73 data bytes and F7";
}

TEST_F (MIDIBetweenCHAIs, aNoteRefusedWhileTheTransportIsBlockedIsHeldAndSentOnRelease)
{
    BlockTransport (true);
    std::uint16_t consumed = 0;
    EXPECT_EQ (SendMIDI ({0x90, 0x3C, 0x40, 0x3D, 0x40}, &consumed), 30u);
    // The first note is taken and held although the result is 30; the two bytes of the second stay
    // with the caller.
    EXPECT_EQ (consumed, 3u);
    BlockTransport (false);
    // Offers the second note until it is accepted. It has no status byte, so the parser must keep
    // 90 across the calls. The exact log below shows that the held note goes first and that
    // neither note is lost or doubled.
    ASSERT_TRUE (WaitUntil ([&] { return SendMIDI ({0x3D, 0x40}) == 0; }));
    ASSERT_TRUE (WaitForReceived (2));
    const std::string from = "@" + std::to_string (CPCHAI::CMIDITranslator::kFirstChannelOutput);
    EXPECT_EQ (Received(), (Log{"90 3C 40" + from, "90 3D 40" + from}));
}

TEST_F (MIDIBetweenCHAIs, theClockOutputsTimingTransportAndSongPositionComeOutAsTheirBytes)
{
    // Six bytes are four messages: start, clock, song position and stop. The position is 0x10 +
    // 0x21 * 128 = 4240, and both its bytes must return unchanged.
    ASSERT_EQ (SendMIDI ({0xFA, 0xF8, 0xF2, 0x10, 0x21, 0xFC}), 0u);
    ASSERT_TRUE (WaitForReceived (4));
    EXPECT_EQ (Received(), (Log{"FA", "F8", "F2 10 21", "FC"}));
}

TEST_F (MIDIBetweenCHAIs, aPanicOnTheSendingBridgeSilencesTheReceivingSinks)
{
    in->Panic();
    // One line for each of the 16 channels, B0 to BF, each with all notes off (7B) followed by
    // reset all controllers (79).
    ASSERT_TRUE (WaitForReceived (16));
    const Log log = Received();
    EXPECT_EQ (log.front(), "B0 7B 00 B0 79 00");
    EXPECT_EQ (log.back(), "BF 7B 00 BF 79 00");
}

// The handler outlives both CHAIs.
class VMIDILinksBetweenCHAIs : public TwoCHAIsOnRouter
{
protected:
    MIDITest::LinkInLog handler;
};

TEST_F (VMIDILinksBetweenCHAIs, aLinkMadeByItsCHAIOperationSendsClockAndMessagesToAnotherCHAIsLinkHandler)
{
    CPNS::IVMIDILinkOutLocalDevice* out = sender->AddVMIDILinkOutLocalDevice (0x70, 1, 1, "Out");
    CPNS::IVMIDILinkInLocalDevice* in = receiver->AddVMIDILinkInLocalDevice (0x71, 1, 1, "In");
    ASSERT_NE (out, nullptr);
    ASSERT_NE (in, nullptr);
    // Must come before connecting, because "connected" is the first entry expected in the log.
    in->RegisterNotificationHandler (&handler);
    ConnectBoth (*out, *in);
    ConnectPorts (*out, *in);

    auto* note = CPCHAI::CAppEventMessage::Create (sender);
    ASSERT_NE (note, nullptr);
    note->SetGate (16);
    note->SetMIDINote (0x3C);
    // Note 0x3C and impulse 0x40 come back as the two data bytes of "90 3C 40".
    note->SetMIDIImpulse (0x40);
    EXPECT_EQ (out->SendClockStart(), 0u);
    EXPECT_EQ (out->SendClockTick(), 0u);
    EXPECT_EQ (out->SendChannelMessage (0, note), 0u);
    EXPECT_EQ (out->SendClockPosition (96), 0u);
    EXPECT_EQ (out->SendClockStop(), 0u);
    // The sends do not take over the creator's reference, so it is given back once they are done.
    note->Release();
    auto received = [&]
    {
        receiver->CHAILock();
        const Log log = handler.log;
        receiver->CHAIUnlock();
        return log;
    };
    ASSERT_TRUE (WaitUntil ([&] { return received().size() >= 6; }));
    // The connection and five sends make six entries. Start and stop arrive as "cmd1" and "cmd2",
    // position 96 arrives unscaled, and the note keeps its place between the clock messages
    // although it leaves by another output.
    EXPECT_EQ (received(), (Log{"connected", "cmd1", "tick", "ch0:90 3C 40", "pos96", "cmd2"}));
}

} // namespace
