/*
 * Checks the wire form of modifier, selector and event messages against payload bytes written out
 * by hand. The layout tests run tables of cases: a message is filled through its setters, framed
 * and compared, then received from the expected bytes and framed again, and last tried with
 * shortened payloads. The other tests cover what the bytes alone do not show: what a getter
 * returns for a field nobody set, which bits a setter replaces or keeps, and how MIDI numbers
 * convert. Multi-byte fields stand low byte first, so 0x0102 appears as 02 01.
 */
#include "AppMessageTestSupport.h"

#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"

using namespace AppMessageTest;
using CPCHAI::CAppEventMessage;
using CPCHAI::CAppModifierMessage;
using CPCHAI::CAppSelectorMessage;

namespace
{
class PerformanceMessages : public WithCore
{
};

// Each kind filled through its accessors, the payload written down from the
// layout tables, and the shortest payload a receiver takes.
template <typename Message> struct WireCase
{
    const char* name;
    void (*fill) (Message&);
    Bytes payload;
    std::size_t minimum;
};

template <typename Message> void CheckWireCase (CPCHAI::CCHAICore* core, const WireCase<Message>& c)
{
    SCOPED_TRACE (c.name);
    Ref<Message> built (Message::Create (core));
    ASSERT_TRUE (built);
    c.fill (*built.get());
    EXPECT_EQ (Frame (*built.get()).payload, c.payload) << "built bytes";

    // Receiving starts from the expected bytes and not from the built frame, so a mistake in the
    // setters cannot carry over into the check of the reading side.
    Ref<Message> received = Receive<Message> (core, c.payload);
    ASSERT_TRUE (received);
    EXPECT_EQ (Frame (*received.get()).payload, c.payload) << "round trip";

    ExpectCutsRefusedBelow<Message> (core, c.payload, c.minimum);
}
} // namespace

TEST_F (PerformanceMessages, modifierBytesFollowTheLayout)
{
    // In the full row the first word, 0x414F, holds the profile bits the setters raised. Number,
    // transaction, voice, automation, index, source type and morph follow as one word each, bytes
    // 16 to 19 stay zero, and the value starts at byte 20 with 0x1234, 0x1001 and then 0xA1B2C3D4
    // as D4 C3 B2 A1.
    const WireCase<CAppModifierMessage> cases[] = {
        {"fresh", [] (CAppModifierMessage&) {}, Bytes (32, 0), 32},
        {"every field",
         [] (CAppModifierMessage& m)
         {
             m.SetNumber (0x0102);
             m.SetTransaction (3);
             m.SetVoiceID (7);
             m.SetAutomationTouch (true);
             m.SetIndex (5);
             m.SetSourceType (2);
             m.SetMorph (9);
             m.SetTrigger (true);
             m.SetRelativeMode (2);
             m.SetReadOnly (true);
             const std::uint32_t value = 0xA1B2C3D4;
             m.SetValue (CPNS::Value (0x1234, 0x1001, &value, false));
         },
         {0x4F, 0x41, 0x02, 0x01, 0x03, 0x00, 0x07, 0x00, 0x04, 0x00, 0x05, 0x00, 0x02, 0x00, 0x09, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x34, 0x12, 0x01, 0x10, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x00, 0x00},
         32},
        {"raw value", [] (CAppModifierMessage& m) { m.SetRawValue (0x8000); },
         Concat ({Bytes (20, 0), {0x00, 0x80}, Bytes (10, 0)}), 32},
    };
    for (const auto& c : cases)
        CheckWireCase (core, c);
}

TEST_F (PerformanceMessages, selectorBytesFollowTheLayout)
{
    const WireCase<CAppSelectorMessage> cases[] = {
        {"fresh", [] (CAppSelectorMessage&) {}, Bytes (22, 0), 22},
        {"flags and value",
         [] (CAppSelectorMessage& m)
         {
             m.SetNumber (0x0010);
             m.SetVoiceID (7);
             m.SetProportionalValue();
             m.SetGhostValue (true);
             m.SetValue (0x0203);
         },
         Concat ({{0x81, 0x80, 0x10, 0x00, 0x00, 0x00, 0x07, 0x00}, Bytes (12, 0), {0x03, 0x02}}), 22},
    };
    for (const auto& c : cases)
        CheckWireCase (core, c);
}

TEST_F (PerformanceMessages, eventBytesFollowTheLayout)
{
    // Bytes 12 and 13 pack the wave settings into one word: start point 0x0FFF is cut to 0x07FF,
    // the boundaries add 0x1000 and the flags add 0x2000, which gives 0x37FF, stored as FF 37.
    const WireCase<CAppEventMessage> cases[] = {
        {"fresh", [] (CAppEventMessage&) {}, Bytes (18, 0), 18},
        {"note and wave",
         [] (CAppEventMessage& m)
         {
             m.SetTransaction (2);
             m.SetVoiceID (3);
             m.SetMIDINote (60);
             m.SetMIDIImpulse (127);
             m.SetGate (1);
             m.SetWaveSettingStartPoint (0x0FFF);
             m.SetWaveSettingBoundaries (0x1000);
             m.SetWaveSettingReset (true);
             m.SetOffsetTone (true);
         },
         {0x1F, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0xB0, 0x00, 0xFE, 0x01, 0x00, 0xFF, 0x37, 0x00, 0x00, 0x00, 0x00},
         18},
    };
    for (const auto& c : cases)
        CheckWireCase (core, c);
}

TEST_F (PerformanceMessages, reservedWordsReceivedNonZeroTravelOnUnchanged)
{
    // The bytes changed here are zero in the layout tables above. They must survive receiving and
    // framing, so a receiver may neither clear them nor refuse the message.
    Bytes modifier (32, 0);
    modifier[16] = 0xAA;
    modifier[19] = 0x55;
    Bytes selector (22, 0);
    selector[17] = 0x77;
    Bytes event (18, 0);
    event[14] = 0x01;
    event[17] = 0x80;
    EXPECT_EQ (Frame (*Receive<CAppModifierMessage> (core, modifier).get()).payload, modifier);
    EXPECT_EQ (Frame (*Receive<CAppSelectorMessage> (core, selector).get()).payload, selector);
    EXPECT_EQ (Frame (*Receive<CAppEventMessage> (core, event).get()).payload, event);
}

TEST_F (PerformanceMessages, aLongerPayloadIsReadForItsLayoutOnly)
{
    // Two bytes longer than the layout: byte 20 gives the value 9, the 0xEE at byte 22 must not
    // reach it, and the received size is 22, not 24.
    Bytes payload (24, 0);
    payload[20] = 0x09;
    payload[22] = 0xEE; // past the selector's 22 bytes
    Ref<CAppSelectorMessage> selector = Receive<CAppSelectorMessage> (core, payload, false, true);
    ASSERT_TRUE (selector);
    EXPECT_EQ (selector->GetValue(), 9);
    EXPECT_EQ (selector->GetReceivedSize(), 22);
}

TEST_F (PerformanceMessages, voiceIDReadsAsAbsentUntilSet)
{
    Ref<CAppModifierMessage> modifier (CAppModifierMessage::Create (core));
    Ref<CAppSelectorMessage> selector (CAppSelectorMessage::Create (core));
    Ref<CAppEventMessage> event (CAppEventMessage::Create (core));
    // A fresh payload is all zero, so these markers are not the stored word; the getter
    // substitutes them as long as no voice ID was set.
    EXPECT_EQ (modifier->GetVoiceID(), 0xFFFD);
    EXPECT_EQ (selector->GetVoiceID(), 0xFFFD);
    EXPECT_EQ (event->GetVoiceID(), 0xFFFE) << "events use their own marker";
    modifier->SetVoiceID (7);
    EXPECT_TRUE (modifier->IsVoiceIDAvailable());
    EXPECT_EQ (modifier->GetVoiceID(), 7);
}

TEST_F (PerformanceMessages, relativeModeKeepsOneOfItsTwoBits)
{
    Ref<CAppModifierMessage> m (CAppModifierMessage::Create (core));
    m->SetRelativeMode (1);
    m->SetRelativeMode (2);
    // Mode 1 is bit 0x0020 and mode 2 is bit 0x0100. Setting one has to clear the other, else
    // going from 1 to 2 would leave 0x0120 here.
    EXPECT_EQ (m->GetProfiles() & 0x0120, 0x0100);
    EXPECT_EQ (m->GetRelativeMode(), 2);
    m->SetRelativeMode (1);
    EXPECT_EQ (m->GetProfiles() & 0x0120, 0x0020);
    EXPECT_EQ (m->GetRelativeMode(), 1);
    m->SetRelativeMode (0);
    EXPECT_EQ (m->GetProfiles() & 0x0120, 0);
    EXPECT_EQ (m->GetRelativeMode(), 0);
}

TEST_F (PerformanceMessages, automationSettersMarkAutomationAvailable)
{
    Ref<CAppSelectorMessage> touch (CAppSelectorMessage::Create (core));
    touch->SetAutomationTouch (true);
    EXPECT_EQ (touch->GetProfiles(), 0x0002);
    EXPECT_TRUE (touch->GetAutomationTouch());
    EXPECT_EQ (touch->GetAutomationState(), 0);

    Ref<CAppModifierMessage> state (CAppModifierMessage::Create (core));
    state->SetAutomationWTE (true);
    state->SetAutomationState (3);
    // Going down from 3 to 1 shows that the state is replaced: merging the bits would give 3 | 1 =
    // 3.
    state->SetAutomationState (1);
    EXPECT_EQ (state->GetAutomationState(), 1);
    EXPECT_TRUE (state->GetAutomationWTE()) << "the state leaves the other automation bits";
    state->SetPreLoad (true);
    state->SetPreLoad (false);
    EXPECT_FALSE (state->GetPreLoad());
    EXPECT_TRUE (state->IsAutomationAvailable()) << "availability bits are never cleared";
}

TEST_F (PerformanceMessages, midiAccessorsConvertToAndFromToneAndImpulse)
{
    Ref<CAppEventMessage> m (CAppEventMessage::Create (core));
    EXPECT_EQ (m->GetMIDIImpulse(), 127) << "no impulse reads as full strength";
    m->SetMIDINote (60);
    EXPECT_EQ (m->GetTone(), 0xB000);
    EXPECT_EQ (m->GetMIDINote(), 60);
    m->SetMIDIImpulse (127);
    EXPECT_EQ (m->GetImpulse(), 0xFE00);
    EXPECT_EQ (m->GetMIDIImpulse(), 127);
    // Note 0 starts at tone 0x7400 and a note is 0x100 wide, so note 60 is 0x7400 + 0x3C00 =
    // 0xB000. Tone 0 lies below that base and still reads as note 0, and 0x74FF loses its low
    // byte.
    for (std::uint16_t tone : {0x0000, 0x7400, 0x74FF})
    {
        m->SetTone (tone);
        EXPECT_EQ (m->GetMIDINote(), 0) << std::hex << tone;
    }
    m->SetWaveSettingBoundaries (0x1800);
    m->SetWaveSettingReset (true);
    // Bit 0x0800 of this start point belongs to the boundaries' field, 0x1800, so it is cut off.
    m->SetWaveSettingStartPoint (0x0FFF);
    EXPECT_EQ (m->GetWaveSettingStartPoint(), 0x07FF);
    EXPECT_EQ (m->GetWaveSettingBoundaries(), 0x1800) << "the start point keeps the other wave bits";
    EXPECT_TRUE (m->GetWaveSettingReset());
}
