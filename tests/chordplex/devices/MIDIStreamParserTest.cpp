/*
 * Feeds raw MIDI bytes to the stream parser and checks the messages, clock calls and sysex blocks
 * it hands to a recording target. The target re-encodes messages as MIDI text, can refuse chosen
 * outputs with 30, and supplies a clock that the tests move by hand. Parser state carries over
 * between calls: running status, an open sysex, one held message and the sensing watch, so later
 * feeds in a test depend on earlier ones. Callers must continue from the consumed count, because a
 * call can stop before the end of its input even when it returns 0.
 */
#include "chordplex/devices/MIDIStreamParser.h"
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "tests/chordplex/core/AppMessageTestSupport.h"
#include "tests/chordplex/devices/MIDITestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using MIDITest::Bytes;
using Log = std::vector<std::string>;

class MIDIStreamParserTest : public AppMessageTest::WithCore
{
protected:
    // Makes a single call and returns its result unchecked, so a test can examine early stops and
    // refusals; FeedAll is for input that must get through completely.
    std::uint32_t Feed (const Bytes& bytes, std::uint16_t* consumed = nullptr)
    {
        return parser->Translate ((std::uint16_t)bytes.size(), bytes.data(), true, consumed);
    }
    // Feeds everything, calling again after each stop as a driver would.
    void FeedAll (const Bytes& bytes)
    {
        std::size_t at = 0;
        while (at < bytes.size())
        {
            std::uint16_t consumed = 0;
            // The parser takes a 16-bit size, so longer input has to be offered in pieces.
            const auto size = (std::uint16_t)std::min<std::size_t> (bytes.size() - at, 0xFFFE);
            ASSERT_EQ (parser->Translate (size, bytes.data() + at, true, &consumed), 0u);
            // Without progress the loop would never end, so a zero count fails here.
            ASSERT_GT (consumed, 0u);
            at += consumed;
        }
    }
    void TearDown() override
    {
        // What the parser still holds goes back before the core checks for leaks.
        parser.reset();
        WithCore::TearDown();
    }

    // Declared before the parser, which is built with a reference to it and must be destroyed
    // first.
    MIDITest::RecordingTarget target;
    std::unique_ptr<CPCHAI::CMIDIStreamParser> parser = std::make_unique<CPCHAI::CMIDIStreamParser> (core, target);
};

// One row of the byte tables: the whole input and the exact log it must produce. Rows that leave
// out the last field run with the timing clock on.
struct StreamCase
{
    const char* name;
    Bytes input;
    Log expected;
    bool clockEnabled = true;
};

// Named rather than dumped byte by byte.
inline void PrintTo (const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class MIDIStreamCases : public MIDIStreamParserTest, public ::testing::WithParamInterface<StreamCase>
{
};

// Each input is parsed into messages and each message written back as MIDI:
// whole messages come out, one per send, whatever running status or
// interleaved real-time bytes the input used.
TEST_P (MIDIStreamCases, comesBackAsWholeMessages)
{
    parser->SetClockEnabled (GetParam().clockEnabled);
    FeedAll (GetParam().input);
    EXPECT_EQ (target.log, GetParam().expected);
}

// A note-on with zero velocity comes back as 90, not as a note-off. Song position F2 10 20 is 0x10
// + 0x20 * 128 = 4112, times 4 = 16448. FA, FB and FC become commands 1, 3 and 2. Turning the
// clock off drops F8 but not the start and stop commands. A tune request leaves running status in
// force, so the data after F6 is still a note.
const StreamCase kStreamCases[] = {
    {"runningStatusAndZeroVelocity", {0x90, 0x3C, 0x40, 0x3C, 0x00}, {"c0:90 3C 40", "c0:90 3C 00"}},
    {"noteOffKeepsItsVelocity", {0x85, 0x3C, 0x20}, {"c5:85 3C 20"}},
    {"controllerMoves", {0xB0, 0x07, 0x64, 0x01, 0x10}, {"c0:B0 07 64", "c0:B0 01 10"}},
    {"bankSelectAndModeControllersChoose",
     {0xB2, 0x00, 0x05, 0x20, 0x01, 0x78, 0x00},
     {"c2:B2 00 05", "c2:B2 20 01", "c2:B2 78 00"}},
    {"programWithRunningStatus", {0xC5, 0x0A, 0x0B}, {"c5:C5 0A", "c5:C5 0B"}},
    {"pressures", {0xD2, 0x40, 0xA1, 0x3C, 0x50}, {"c2:D2 40", "c1:A1 3C 50"}},
    {"pitchBendKeepsFourteenBits",
     {0xE0, 0x00, 0x40, 0xEF, 0x7F, 0x7F, 0x01, 0x00},
     {"c0:E0 00 40", "c15:EF 7F 7F", "c15:EF 01 00"}},
    {"systemCommon", {0xF1, 0x05, 0xF3, 0x07, 0xF6}, {"sys:F1 05", "sys:F3 07", "sys:F6"}},
    {"songPositionInQuarterUnits", {0xF2, 0x10, 0x20}, {"pos:16448"}},
    {"clockBytes", {0xF8, 0xFA, 0xFB, 0xFC}, {"tick", "cmd1", "cmd3", "cmd2"}},
    {"tickDroppedWhileClockOff", {0xF8, 0xFA, 0xFC}, {"cmd1", "cmd2"}, false},
    {"tuneRequestKeepsRunningStatus", {0x90, 0x3C, 0x40, 0xF6, 0x3D, 0x41}, {"c0:90 3C 40", "sys:F6", "c0:90 3D 41"}},
    {"shortSysexOneLastBlock", {0xF0, 0x43, 0x01, 0xF7}, {"sx+:F0 43 01 F7"}},
};

// Case names become part of the test names, so within a table they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Bytes, MIDIStreamCases, ::testing::ValuesIn (kStreamCases),
                          [] (const ::testing::TestParamInfo<StreamCase>& param) { return param.param.name; });

// Input a MIDI port may deliver broken: each fault handled alone, nothing after it lost.
const StreamCase kBadInputCases[] = {
    {"dataBeforeAnyStatusIgnored", {0x3C, 0x40, 0x90, 0x3C, 0x40}, {"c0:90 3C 40"}},
    {"realTimeInsideAMessage", {0x90, 0xF8, 0x3C, 0xFE, 0x40, 0xF9, 0xFD, 0xFF}, {"tick", "c0:90 3C 40"}},
    {"dataAfterUndefinedStatusIgnored", {0xF4, 0x01, 0xF5, 0x02, 0xF7, 0x03}, {"sx+:F7"}},
    {"realTimeInsideASysex", {0xF0, 0x43, 0xF8, 0xFE, 0x01, 0xF7}, {"tick", "sx+:F0 43 01 F7"}},
    {"channelStatusEndsASysex", {0xF0, 0x43, 0x01, 0x90, 0x3C, 0x40}, {"sx+:F7", "c0:90 3C 40"}},
    {"systemCommonEndsASysex", {0xF0, 0x43, 0xF1, 0x05}, {"sx+:F7", "sys:F1 05"}},
    {"newSysexEndsTheOpenOne", {0xF0, 0x01, 0xF0, 0x02, 0xF7}, {"sx+:F7", "sx+:F0 02 F7"}},
    {"strayEndStillSendsALastBlock", {0xF7}, {"sx+:F7"}},
};

// The same test body runs on the broken input under its own prefix. When a new status cuts a sysex
// short, the bytes gathered so far are dropped and a lone F7 goes out as the last block, so a
// receiver waiting for the end is released; the interrupting message then follows normally.
INSTANTIATE_TEST_SUITE_P (BadBytes, MIDIStreamCases, ::testing::ValuesIn (kBadInputCases),
                          [] (const ::testing::TestParamInfo<StreamCase>& param) { return param.param.name; });

TEST_F (MIDIStreamParserTest, messageFieldsFollowTheMIDIValues)
{
    // The text log cannot show fields such as gate or profiles, so this target copies them out of
    // each channel message before returning. The four numbers mean different things for events and
    // for modifiers.
    struct Fields : MIDITest::RecordingTarget
    {
        std::uint32_t SendChannelMessage (std::uint8_t, CPNS::IBaseMessage* message, bool, bool) override
        {
            if (auto* event = message->ToEventMessage())
                seen.push_back ({event->GetGate(), event->GetVoiceID(), event->GetProfiles(), event->GetMIDIImpulse()});
            if (auto* modifier = message->ToModifierMessage())
                seen.push_back (
                    {modifier->GetNumber(), modifier->GetValue().GetRawValue(), modifier->GetSourceType(), 0});
            return 0;
        }
        std::vector<std::vector<unsigned>> seen;
    } fields;
    CPCHAI::CMIDIStreamParser own (core, fields);
    const Bytes input{0x90, 0x3C, 0x00, 0x91, 0x3D, 0x40, 0xB0, 0x07, 0x64, 0xE0, 0x00, 0x40};
    ASSERT_EQ (own.Translate ((std::uint16_t)input.size(), input.data(), true, nullptr), 0u);
    ASSERT_EQ (fields.seen.size(), 4u);
    // Zero velocity shows up as gate 2 plus profile bit 0x8000; the sounding note below has gate
    // 16 and that bit clear. The voice ID is 0xFF00 plus the note number.
    EXPECT_EQ (fields.seen[0][0], 2u);
    EXPECT_EQ (fields.seen[0][1], 0xFF3Cu);
    EXPECT_NE (fields.seen[0][2] & 0x8000u, 0u);
    // The profiles entry is compared with itself, which leaves it out of this check; the next line
    // tests its one relevant bit.
    EXPECT_EQ (fields.seen[1], (std::vector<unsigned>{16, 0xFF3D, fields.seen[1][2], 0x40}));
    EXPECT_EQ (fields.seen[1][2] & 0x8000u, 0u);
    // A seven-bit controller value moves to the top of 16 bits: 0x64 << 9 = 0xC800. The 14-bit
    // bend below moves by two: 0x2000 << 2 = 0x8000, the centre.
    EXPECT_EQ (fields.seen[2], (std::vector<unsigned>{7, 0xC800, 0, 0}));
    EXPECT_EQ (fields.seen[3], (std::vector<unsigned>{0x81, 0x8000, 0, 0}));
}

TEST_F (MIDIStreamParserTest, sysexOf200BytesGoesAs128ThenTheRestWithItsEnd)
{
    const Bytes input = MIDITest::Sysex (200);

    std::uint16_t consumed = 0;
    ASSERT_EQ (Feed (input, &consumed), 0u);
    // The call stops after one full block although 74 of the 202 bytes remain, and still returns
    // 0. The caller has to offer the rest itself.
    EXPECT_EQ (consumed, 128u);
    ASSERT_EQ (target.blocks.size(), 1u);
    EXPECT_EQ (target.blocks[0], Bytes (input.begin(), input.begin() + 128));
    EXPECT_FALSE (target.lastFlags[0]);

    const Bytes rest (input.begin() + 128, input.end());
    ASSERT_EQ (Feed (rest, &consumed), 0u);
    EXPECT_EQ (consumed, 74u);
    ASSERT_EQ (target.blocks.size(), 2u);
    EXPECT_EQ (target.blocks[1], rest);
    EXPECT_TRUE (target.lastFlags[1]);
}

TEST_F (MIDIStreamParserTest, veryLongSysexGoesWholeInBoundedBlocks)
{
    Bytes input{0xF0};
    // The mask keeps these below 0x80; a higher value would be a status byte and end the sysex.
    // With F0 and F7 the input is 10002 bytes: 78 full blocks and a last one of 18.
    for (int i = 0; i < 10000; ++i)
        input.push_back ((std::uint8_t) ((i * 7) & 0x7F));
    input.push_back (0xF7);
    FeedAll (input);

    Bytes joined;
    for (std::size_t i = 0; i < target.blocks.size(); ++i)
    {
        EXPECT_LE (target.blocks[i].size(), 128u);
        // Only the final block may carry the last flag, or a receiver would treat the sysex as
        // finished too early.
        EXPECT_EQ (target.lastFlags[i], i + 1 == target.blocks.size());
        joined.insert (joined.end(), target.blocks[i].begin(), target.blocks[i].end());
    }
    EXPECT_EQ (joined, input);
    EXPECT_FALSE (parser->IsAssemblingSysex());
}

TEST_F (MIDIStreamParserTest, blockedOutputHoldsTheMessageUntilARetryGetsThrough)
{
    target.blocked = {0};
    const Bytes input{0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00};
    std::uint16_t consumed = 0;
    EXPECT_EQ (Feed (input, &consumed), 30u);
    // The refused note counts as consumed because the parser now holds it. Sending its three bytes
    // again would play it twice.
    EXPECT_EQ (consumed, 3u);
    EXPECT_TRUE (parser->HasHeldMessage());

    const Bytes rest (input.begin() + 3, input.end());
    EXPECT_EQ (Feed (rest, &consumed), 30u) << "still blocked: nothing taken";
    EXPECT_EQ (consumed, 0u);

    target.blocked.clear();
    // The held note goes out before any new byte is read, which keeps the note-on ahead of its
    // note-off.
    EXPECT_EQ (Feed (rest, &consumed), 0u);
    EXPECT_EQ (consumed, 3u);
    EXPECT_EQ (target.log, (Log{"c0:90 3C 40", "c0:80 3C 00"}));
    EXPECT_FALSE (parser->HasHeldMessage());
}

TEST_F (MIDIStreamParserTest, retryWithoutBytesResendsOrDropsTheHeldMessage)
{
    target.blocked = {3};
    const Bytes note{0x93, 0x3C, 0x40};
    ASSERT_EQ (Feed (note), 30u);
    target.blocked.clear();
    // The result is 6 because there are no bytes, even though the held note is sent; callers
    // cannot take 6 as a sign that the retry failed.
    EXPECT_EQ (parser->Translate (CPCHAI::CMIDIStreamParser::kRetrySize, nullptr, true, nullptr), 6u);
    EXPECT_EQ (target.log, (Log{"c3:93 3C 40"}));

    target.blocked = {3};
    ASSERT_EQ (Feed (note), 30u);
    target.blocked.clear();
    EXPECT_EQ (parser->Translate (5, nullptr, true, nullptr), 6u) << "no bytes and no retry size: dropped";
    EXPECT_FALSE (parser->HasHeldMessage());
    EXPECT_EQ (target.log.size(), 1u);
    EXPECT_EQ (parser->Translate (0, note.data(), true, nullptr), 0u);
}

TEST_F (MIDIStreamParserTest, blockedSystemOutputHoldsSysexEndAndSongSelect)
{
    // 16 stands for the system output in the recording target; 0 to 15 are the channels.
    target.blocked = {16};
    const Bytes input{0xF0, 0x01, 0xF7, 0xF1, 0x05};
    std::uint16_t consumed = 0;
    EXPECT_EQ (Feed (input, &consumed), 30u);
    EXPECT_EQ (consumed, 3u) << "the walk stops at the refused last block";
    target.blocked.clear();
    EXPECT_EQ (Feed (Bytes (input.begin() + 3, input.end()), &consumed), 0u);
    EXPECT_EQ (target.log, (Log{"sx+:F0 01 F7", "sys:F1 05"}));

    target.blocked = {16};
    EXPECT_EQ (Feed ({0xF3, 0x02}), 30u);
    target.blocked.clear();
    // Any new byte triggers the retry: the sensing byte makes no message of its own, yet the held
    // F3 02 goes out.
    EXPECT_EQ (Feed ({0xFE}), 0u);
    EXPECT_EQ (target.log.back(), "sys:F3 02");
}

TEST_F (MIDIStreamParserTest, pausedSysexSendsWhatCameSoFarNotLast)
{
    ASSERT_EQ (Feed ({0xF0, 0x43, 0x01}), 0u);
    EXPECT_TRUE (target.timerRunning);
    target.now += 1;
    parser->OnSysexTimer();
    EXPECT_TRUE (target.log.empty()) << "1 ms is no pause yet";
    // Two milliseconds after the last byte count as a pause. What has arrived is sent without the
    // last flag, so the sysex stays open and the later 02 F7 continues it.
    target.now += 1;
    parser->OnSysexTimer();
    EXPECT_EQ (target.log, (Log{"sx:F0 43 01"}));
    EXPECT_FALSE (target.timerRunning);

    ASSERT_EQ (Feed ({0x02, 0xF7}), 0u);
    EXPECT_EQ (target.log.back(), "sx+:02 F7");
}

TEST_F (MIDIStreamParserTest, aSysexThatKeepsComingIsSentOnceItsBlockIsOlderThan10ms)
{
    ASSERT_EQ (Feed ({0xF0}), 0u);
    std::string sent = "sx:F0";
    // A byte arrives before each timer call, so the pause rule never applies and only the age of
    // the block counts. At 10 ms it is still kept; at 11 ms it goes out with F0, ten 01 bytes and
    // the 02.
    for (int ms = 1; ms <= 10; ++ms)
    {
        target.now += 1;
        ASSERT_EQ (Feed ({0x01}), 0u);
        sent += " 01";
        parser->OnSysexTimer();
        ASSERT_TRUE (target.log.empty()) << "a byte every ms, block " << ms << " ms old";
    }
    target.now += 1;
    ASSERT_EQ (Feed ({0x02}), 0u);
    parser->OnSysexTimer();
    EXPECT_EQ (target.log, (Log{sent + " 02"}));
}

TEST_F (MIDIStreamParserTest, activeSensingLostOnceAfter800msWithoutTraffic)
{
    target.now += 5000;
    EXPECT_FALSE (parser->CheckSensingLost()) << "never seen: nothing to lose";

    ASSERT_EQ (Feed ({0xFE}), 0u);
    target.now += 500;
    ASSERT_EQ (Feed ({0x90, 0x3C, 0x40}), 0u) << "any traffic counts once sensing was seen";
    // Counted from the note, not from the sensing byte: 799 ms is still in time and 800 ms is
    // lost.
    target.now += 799;
    EXPECT_FALSE (parser->CheckSensingLost());
    target.now += 1;
    EXPECT_TRUE (parser->CheckSensingLost());
    target.now += 1000;
    EXPECT_FALSE (parser->CheckSensingLost()) << "told once";
    // After a loss the watch is off until another FE arrives, so ordinary traffic followed by
    // silence reports nothing.
    ASSERT_EQ (Feed ({0x90, 0x3C, 0x00}), 0u);
    target.now += 1000;
    EXPECT_FALSE (parser->CheckSensingLost()) << "traffic alone does not restart the watch";
}

} // namespace
