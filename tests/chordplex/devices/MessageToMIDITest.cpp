/*
 * Checks which MIDI bytes CMessageToMIDI writes for application messages. Three helpers build
 * notes, modifiers and selectors, a table pairs messages with the hex text expected from the
 * channel encoder and from the system encoder, and one parameterised test puts every row through
 * both. An empty text means that the encoder must write nothing, so a row also checks that the
 * wrong encoder leaves its message alone.
 */
#include "chordplex/devices/MessageToMIDI.h"
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "tests/chordplex/core/AppMessageTestSupport.h"
#include "tests/chordplex/devices/MIDITestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace
{

using CPCHAI::CAppEventMessage;
using CPCHAI::CAppModifierMessage;
using CPCHAI::CAppSelectorMessage;

struct EncodeCase
{
    const char* name;
    // The table is static, so a row stores how to build its message and gets the core only when
    // the test runs.
    std::function<CPCHAI::CBaseAppMessage*(CPCHAI::CCHAICore*)> make;
    std::string channel; // on channel input 3 (channel 2)
    std::string system;  // on the system input
};

// Named rather than dumped byte by byte.
inline void PrintTo (const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Velocity is an int so that -1 can mean that no impulse is set, which differs from an impulse of
// 0; the encoder then writes 7F.
CAppEventMessage* Note (CPCHAI::CCHAICore* core, std::uint16_t gate, std::uint8_t note, int velocity = -1)
{
    auto* event = CAppEventMessage::Create (core);
    event->SetGate (gate);
    event->SetMIDINote (note);
    if (velocity >= 0)
        event->SetMIDIImpulse ((std::uint8_t)velocity);
    return event;
}

// The raw value fills 16 bits and MIDI takes it from the top: 0xC800 gives 0x64 in seven bits.
// With source type 1, controller 7 is sent as a pair from the upper fourteen bits: 0x1234 >> 2 is
// 0x48D, so 9 goes to controller 7 and 0x0D to 7 + 32 = 0x27. Controller 64 sends the 9 alone.
CAppModifierMessage* Modifier (CPCHAI::CCHAICore* core, std::uint16_t number, std::uint16_t raw,
                               std::uint16_t sourceType = 0)
{
    auto* modifier = CAppModifierMessage::Create (core);
    modifier->SetNumber (number);
    modifier->SetRawValue (raw);
    modifier->SetSourceType (sourceType);
    return modifier;
}

// Unlike a modifier's, a plain selector value is taken from the bottom: program 0x85 is sent as 05
// and song position 0x1234 as 34 24, low seven bits first. Bank select with source type 1 is split
// from the top instead, into 09 and 0D.
CAppSelectorMessage* Selector (CPCHAI::CCHAICore* core, std::uint16_t number, std::uint16_t value,
                               std::uint16_t sourceType = 0)
{
    auto* selector = CAppSelectorMessage::Create (core);
    selector->SetNumber (number);
    selector->SetValue (value);
    selector->SetSourceType (sourceType);
    return selector;
}

const EncodeCase kEncodeCases[] = {
    {"noteOnWithoutVoice", [] (auto* c) { return Note (c, 16, 60, 100); }, "92 3C 64", ""},
    {"noteOnWithoutImpulseIsFullVelocity", [] (auto* c) { return Note (c, 16, 60); }, "92 3C 7F", ""},
    {"noteOffKeepsVelocity", [] (auto* c) { return Note (c, 2, 60, 30); }, "82 3C 1E", ""},
    {"markedNoteOffIsZeroVelocityNoteOn",
     [] (auto* c)
     {
         auto* e = Note (c, 2, 60, 30);
         // The mark turns the note-off into a note-on with velocity 0, so the release velocity of
         // 30 is lost.
         e->AddProfileBits (0x8000);
         return e;
     },
     "92 3C 00", ""},
    {"noteVoiceAccepted",
     [] (auto* c)
     {
         auto* e = Note (c, 16, 60, 1);
         // 0xFF7F is the upper edge of the accepted voices; the next row takes 0xFF80, one more,
         // and gets nothing.
         e->SetVoiceID (0xFF7F);
         return e;
     },
     "92 3C 01", ""},
    {"otherVoiceMakesNothing",
     [] (auto* c)
     {
         auto* e = Note (c, 16, 60, 1);
         e->SetVoiceID (0xFF80);
         return e;
     },
     "", ""},
    {"eventWithoutToneMakesNothing",
     [] (auto* c)
     {
         auto* e = CAppEventMessage::Create (c);
         e->SetGate (16);
         return e;
     },
     "", ""},
    {"otherGateMakesNothing", [] (auto* c) { return Note (c, 4, 60, 1); }, "", ""},
    {"toneBeyondMIDIStaysADataByte",
     [] (auto* c)
     {
         auto* e = Note (c, 16, 0, 1);
         // Whatever this tone is mapped to must stay below 0x80, or a receiver would read it as a
         // status byte.
         e->SetTone (0xFF00);
         return e;
     },
     "92 0B 01", ""},
    {"pitchBend", [] (auto* c) { return Modifier (c, 0x81, 0x8000); }, "E2 00 40", ""},
    {"channelPressure", [] (auto* c) { return Modifier (c, 0x80, 0x6400); }, "D2 32", ""},
    {"polyPressure",
     [] (auto* c)
     {
         auto* m = Modifier (c, 0x80, 0x6400);
         // The low byte is the key: 0x3C turns channel pressure D2 into poly pressure A2, with the
         // same value 0x6400 >> 9 = 0x32.
         m->SetVoiceID (0xFF3C);
         return m;
     },
     "A2 3C 32", ""},
    {"pressureOfOtherVoiceMakesNothing",
     [] (auto* c)
     {
         auto* m = Modifier (c, 0x80, 0x6400);
         m->SetVoiceID (0x0001);
         return m;
     },
     "", ""},
    {"coarseController", [] (auto* c) { return Modifier (c, 7, 0xC800); }, "B2 07 64", ""},
    {"fineControllerPair", [] (auto* c) { return Modifier (c, 7, 0x1234, 1); }, "B2 07 09 B2 27 0D", ""},
    {"fineSourceOnHighControllerIsCoarse", [] (auto* c) { return Modifier (c, 64, 0x1234, 1); }, "B2 40 09", ""},
    {"modifierBeyondControllersMakesNothing", [] (auto* c) { return Modifier (c, 120, 0x1234); }, "", ""},
    {"modeSelectorsCarryZero", [] (auto* c) { return Selector (c, 123, 9); }, "B2 7B 00", ""},
    {"program", [] (auto* c) { return Selector (c, 0x160, 0x85); }, "C2 05", ""},
    {"bankSelect", [] (auto* c) { return Selector (c, 0, 5); }, "B2 00 05", ""},
    {"fineBankSelectPair", [] (auto* c) { return Selector (c, 0, 0x1234, 1); }, "B2 00 09 B2 20 0D", ""},
    {"omniSelector", [] (auto* c) { return Selector (c, 125, 1); }, "B2 7D 01", ""},
    {"otherSelectorMakesNothing", [] (auto* c) { return Selector (c, 7, 1); }, "", ""},
    {"songSelect", [] (auto* c) { return Selector (c, 0x209, 0x85); }, "", "F1 05"},
    {"songPosition", [] (auto* c) { return Selector (c, 0x20A, 0x1234); }, "", "F2 34 24"},
    {"songSelectAlt", [] (auto* c) { return Selector (c, 0x20B, 3); }, "", "F3 03"},
    {"tuneRequest", [] (auto* c) { return Selector (c, 0x20E, 0); }, "", "F6"},
    {"textMakesNothing", [] (auto* c) { return CPCHAI::CAppTextMessage::Create (c); }, "", ""},
};

class MessageToMIDICases : public AppMessageTest::WithCore, public ::testing::WithParamInterface<EncodeCase>
{
};

TEST_P (MessageToMIDICases, writesTheBytesOfItsInput)
{
    AppMessageTest::Ref<CPCHAI::CBaseAppMessage> message (GetParam().make (core));
    ASSERT_TRUE (message);
    CPCHAI::CMessageToMIDI::Buffer out;
    // Both encoders write to the same buffer, so the channel bytes have to be compared before
    // EncodeSystem runs. The channel counts from 0 and is the low digit of the status byte, as in
    // 92.
    const std::uint8_t channelSize = CPCHAI::CMessageToMIDI::EncodeChannel (2, *message.get(), out);
    EXPECT_EQ (MIDITest::Hex (out, channelSize), GetParam().channel);
    const std::uint8_t systemSize = CPCHAI::CMessageToMIDI::EncodeSystem (*message.get(), out);
    EXPECT_EQ (MIDITest::Hex (out, systemSize), GetParam().system);
}

INSTANTIATE_TEST_SUITE_P (Messages, MessageToMIDICases, ::testing::ValuesIn (kEncodeCases),
                          [] (const ::testing::TestParamInfo<EncodeCase>& param) { return param.param.name; });

TEST (MessageToMIDI, silenceIsAllNotesOffThenResetControllers)
{
    CPCHAI::CMessageToMIDI::Buffer out;
    EXPECT_EQ (MIDITest::Hex (out, CPCHAI::CMessageToMIDI::EncodeSilence (15, out)), "BF 7B 00 BF 79 00");
}

} // namespace
