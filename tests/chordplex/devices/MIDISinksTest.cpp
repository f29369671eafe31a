/*
 * Drives the sink list directly with messages, clock events and explicit times, and compares the
 * MIDI text a recording sink collects. No device or network runs: the caller passes the input ID
 * and the current time, so channel choice and timeouts can be tested exactly. An unfinished sysex
 * block puts the list into a suppressed state shared by the later calls, which makes the order of
 * calls within a test significant.
 */
#include "chordplex/devices/MIDISinks.h"
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "tests/chordplex/core/AppMessageTestSupport.h"
#include "tests/chordplex/devices/MIDITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using AppMessageTest::Ref;
using Log = std::vector<std::string>;

class MIDISinksTest : public AppMessageTest::WithCore
{
protected:
    void SetUp() override { sinks.Register (&sink); }

    Ref<CPCHAI::CAppEventMessage> Note (std::uint8_t note, std::uint16_t sourceInout = 7)
    {
        Ref<CPCHAI::CAppEventMessage> event (CPCHAI::CAppEventMessage::Create (core));
        event->SetGate (16);
        event->SetMIDINote (note);
        event->SetMIDIImpulse (0x40);
        event->SetSource (CPNS::Endpoint (1, 2, 3, 0, sourceInout));
        return event;
    }
    Ref<CPCHAI::CAppMIDISysex> Block (bool last, std::vector<std::uint8_t> data)
    {
        Ref<CPCHAI::CAppMIDISysex> block (CPCHAI::CAppMIDISysex::Create (core));
        block->SetBlock (last ? 1 : 0, (std::uint32_t)data.size(), data.data());
        block->SetSource (CPNS::Endpoint (1, 2, 3, 0, 7));
        return block;
    }

    MIDITest::RecordingSink sink;
    // A made-up address that the tests only compare with what the sink received; it must not be
    // dereferenced. It is declared before the sink list because that is constructed from it.
    CPNS::IBaseLocalDevice* const device = reinterpret_cast<CPNS::IBaseLocalDevice*> (0x1000);
    CPCHAI::CMIDISinks sinks{device, nullptr};
};

TEST_F (MIDISinksTest, inputIDPicksTheChannelAndTheSenderIsPassedOn)
{
    auto note = Note (0x3C);
    // Input 3 gives status 92 and input 16 gives 9F. Input 17, the call with the flag set and a
    // note on input 0 must leave no entry.
    sinks.OnMessage (3, *note.get(), false, 10);
    sinks.OnMessage (16, *note.get(), false, 10);
    sinks.OnMessage (17, *note.get(), false, 10);
    sinks.OnMessage (1, *note.get(), true, 10);
    sinks.OnMessage (0, *note.get(), false, 10);
    // This message gets no source, so its log entry has no "@" suffix, unlike the notes.
    Ref<CPCHAI::CAppSelectorMessage> song (CPCHAI::CAppSelectorMessage::Create (core));
    song->SetNumber (0x209);
    song->SetValue (4);
    sinks.OnMessage (0, *song.get(), false, 10);
    EXPECT_EQ (sink.log, (Log{"92 3C 40@7", "9F 3C 40@7", "F1 04"}));
    EXPECT_EQ (sink.lastDevice, device);
}

TEST_F (MIDISinksTest, multiBlockSysexKeepsOtherMessagesOutUntilItsLastBlock)
{
    auto first = Block (false, {0xF0, 0x01});
    auto last = Block (true, {0x02, 0xF7});
    auto note = Note (0x3C);
    sinks.OnMessage (0, *first.get(), false, 100);
    sinks.OnMessage (1, *note.get(), false, 101);
    sinks.OnClockPosition (16);
    sinks.Silence();
    sinks.OnSensingTick (true, 102);
    // The timing clock is the one call between the two blocks that still reaches the sink, since a
    // real-time byte may stand inside a sysex.
    sinks.OnClockTick();
    sinks.OnMessage (0, *last.get(), false, 103);
    sinks.OnMessage (1, *note.get(), false, 104);
    EXPECT_EQ (sink.log, (Log{"sx:F0 01@7", "F8", "sx+:02 F7@7", "90 3C 40@7"}));
}

TEST_F (MIDISinksTest, suppressionWithoutLastBlockEndsAfter5000ms)
{
    auto first = Block (false, {0xF0, 0x01});
    auto note = Note (0x3C);
    sinks.OnMessage (0, *first.get(), false, 1000);
    // Exactly 5000 ms after the first block it still suppresses; one millisecond more ends it.
    sinks.OnSensingTick (false, 6000);
    EXPECT_TRUE (sinks.IsSuppressed());
    sinks.OnSensingTick (false, 6001);
    EXPECT_FALSE (sinks.IsSuppressed());
    sinks.OnMessage (1, *note.get(), false, 6002);
    EXPECT_EQ (sink.log.back(), "90 3C 40@7");
}

TEST_F (MIDISinksTest, sourceLeavingResetsItsChannelAndEndsSuppression)
{
    auto first = Block (false, {0xF0});
    sinks.OnMessage (0, *first.get(), false, 1000);
    sinks.OnSourceLeft (0);
    EXPECT_FALSE (sinks.IsSuppressed());
    // Input 5 resets channel status B4. Input 0 above only lifts the suppression, and 17 is
    // outside the channels, so neither writes bytes.
    sinks.OnSourceLeft (5);
    sinks.OnSourceLeft (17);
    EXPECT_EQ (sink.log, (Log{"sx:F0@7", "B4 7B 00 B4 79 00"}));
}

TEST_F (MIDISinksTest, silenceResetsEveryChannelInOrder)
{
    sinks.Silence();
    ASSERT_EQ (sink.log.size(), 16u);
    EXPECT_EQ (sink.log.front(), "B0 7B 00 B0 79 00");
    EXPECT_EQ (sink.log.back(), "BF 7B 00 BF 79 00");
}

TEST_F (MIDISinksTest, clockAndSensingBytes)
{
    for (std::uint32_t command = 0; command <= 4; ++command)
        sinks.OnClockCommand (command);
    // The position is divided by 4 to give 0x1234, sent low seven bits first: 34, then 24. The
    // next call's 0x10000 gives 0x4000, one past the 14-bit maximum, and writes nothing.
    sinks.OnClockPosition (0x1234 * 4);
    sinks.OnClockPosition (0x10000);
    sinks.OnSensingTick (true, 5);
    sinks.OnSensingTick (false, 5);
    EXPECT_EQ (sink.log, (Log{"FA", "FC", "FB", "F2 34 24", "FE"}));
}

TEST_F (MIDISinksTest, withoutSinksNothingIsMade)
{
    sinks.Unregister (&sink);
    auto note = Note (0x3C);
    sinks.OnMessage (1, *note.get(), false, 1);
    sinks.Silence();
    sinks.OnSensingTick (true, 2);
    EXPECT_TRUE (sink.log.empty());
    EXPECT_TRUE (sinks.IsEmpty());
}

} // namespace
