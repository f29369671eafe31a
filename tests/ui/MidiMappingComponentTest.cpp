/*
 * Tests one mapping row, which edits the four hand and openness slots of a single gesture kind,
 * and the legend that labels the rows. Edits are made by setting a button or label with
 * notification, and a recording listener collects the whole configurations the row sends out. The
 * opposite path is tested too: showing a configuration sets the controls and sends the values back
 * to the listeners. Further tests cover the document as a second listener, the indicator set from
 * another thread, and the exact pixel positions of the four layouts.
 */
#include "ui/MidiMappingComponent.h"
#include "ui/MidiMappingLegend.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using vimo::GestureConfig;
using vimo::MidiMappingComponent;
using vimo::MidiMappingLayout;

// The helpers and members are public because the case lambdas reach them through a reference to
// this base class, which protected access would not allow from a derived test.
class MappingRowTest : public ::testing::Test
{
public:
    MappingRowTest()
    {
        // The kind comes first, as it forms part of each id the row sends; the recorder joins
        // afterwards and so hears nothing of the setup.
        row.setGestureType (0x200);
        row.addGestureConfigListener (&recorder);
    }
    // Runs before the members are destroyed, so the row never holds a pointer to a recorder that
    // is already gone.
    ~MappingRowTest() override { row.removeGestureConfigListener (&recorder); }

    // Changes the value with notification, so the row reacts as it would to a user edit, without
    // mouse or key events.
    void click (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotification); }
    void type (juce::Label& l, const juce::String& text) { l.setText (text, juce::sendNotification); }

    vimo::test::CurrentDocument current;
    MidiMappingComponent row;
    vimo::test::RecordingConfigListener recorder;
};

TEST_F (MappingRowTest, eachControlSendsItsSlotsWholeConfigurationOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (MappingRowTest&)> act;
        // Slots 0 to 3 have the ids 0x211, 0x221, 0x222 and 0x212. The hand is the last digit, and
        // the order mirrors around the middle, with openness 0x20 on the two inner slots.
        vimo::GestureId id;
        std::function<void (GestureConfig&)> expectedChange;
    };
    // Some texts stand for values just past the numeric range: "o" gives channel 17, "pb" gives
    // message 128 and "L" gives a rest of 101.
    const Case cases[] = {
        {"enable off", [] (MappingRowTest& t) { t.click (t.row.getEnableButton (0)); }, 0x211,
         [] (GestureConfig& c) { c.enabled = false; }},
        {"channel OSC", [] (MappingRowTest& t) { t.type (t.row.getChannelLabel (1), "o"); }, 0x221,
         [] (GestureConfig& c) { c.channel = 17; }},
        {"message 7", [] (MappingRowTest& t) { t.type (t.row.getMessageLabel (2), "7"); }, 0x222,
         [] (GestureConfig& c) { c.midicc = 7; }},
        {"pitch wheel", [] (MappingRowTest& t) { t.type (t.row.getMessageLabel (2), "pb"); }, 0x222,
         [] (GestureConfig& c) { c.midicc = 128; }},
        {"offset 50", [] (MappingRowTest& t) { t.type (t.row.getOffsetLabel (3), "50"); }, 0x212,
         [] (GestureConfig& c) { c.offset = 50; }},
        {"rest last", [] (MappingRowTest& t) { t.type (t.row.getRestLabel (0), "L"); }, 0x211,
         [] (GestureConfig& c) { c.rest = 101; }},
        {"mute", [] (MappingRowTest& t) { t.click (t.row.getMuteButton (1)); }, 0x221,
         [] (GestureConfig& c) { c.mute = true; }},
        {"solo", [] (MappingRowTest& t) { t.click (t.row.getSoloButton (3)); }, 0x212,
         [] (GestureConfig& c) { c.solo = true; }},
    };
    for (const auto& c : cases)
    {
        // Each case starts from default controls, because the expected value is a default
        // configuration with a single change. The recorder is cleared after the reset, so only the
        // edit itself is counted.
        row.resetControls();
        recorder.received.clear();
        c.act (*this);
        // Exactly one message: a second would mean a control notifies twice, and with none the
        // access below would be out of range.
        ASSERT_EQ (recorder.received.size(), 1u) << c.what;
        // Comparing the whole configuration also catches an edit that disturbs another field or
        // goes out under the wrong slot's id.
        GestureConfig expected ((int)vimo::getGestureHand (c.id), (int)vimo::getGestureOpenness (c.id), 0x200);
        c.expectedChange (expected);
        EXPECT_EQ (recorder.received[0], expected) << c.what;
    }
}

TEST_F (MappingRowTest, theLinkToggleSendsTheClosedThenTheOpenTwinAsTwoEdits)
{
    // There is one link button per hand, not per slot: button 0 covers slots 0 and 1, button 1
    // covers slots 2 and 3. The twin with openness 0x20 is sent first for both hands.
    click (row.getLinkButton (0));
    ASSERT_EQ (recorder.received.size(), 2u);
    EXPECT_EQ (recorder.received[0].getGestureId(), 0x221u);
    EXPECT_EQ (recorder.received[1].getGestureId(), 0x211u);
    for (const auto& c : recorder.received)
        EXPECT_EQ (c.linked, 1);

    recorder.received.clear();
    click (row.getLinkButton (1));
    ASSERT_EQ (recorder.received.size(), 2u);
    EXPECT_EQ (recorder.received[0].getGestureId(), 0x222u);
    EXPECT_EQ (recorder.received[1].getGestureId(), 0x212u);
}

TEST_F (MappingRowTest, disablingASlotDisablesItsControlsAndTheMessageFollowsTheChannel)
{
    click (row.getEnableButton (0));
    for (auto control : {MidiMappingLayout::channelLabel, MidiMappingLayout::messageLabel,
                         MidiMappingLayout::offsetLabel, MidiMappingLayout::restLabel, MidiMappingLayout::advancedLabel,
                         MidiMappingLayout::muteButton, MidiMappingLayout::soloButton})
        EXPECT_FALSE (row.getControl (control, 0).isEnabled()) << control;
    EXPECT_TRUE (row.getChannelLabel (1).isEnabled());

    // The channel is changed while the slot is off. Switching the slot back on must then look at
    // the channel and leave the message disabled, instead of enabling every control alike.
    type (row.getChannelLabel (0), "c");
    click (row.getEnableButton (0));
    EXPECT_TRUE (row.getChannelLabel (0).isEnabled());
    EXPECT_FALSE (row.getMessageLabel (0).isEnabled());
    // A MIDI channel uses a message number again, so the label comes back without another click on
    // the enable toggle.
    type (row.getChannelLabel (0), "16");
    EXPECT_TRUE (row.getMessageLabel (0).isEnabled());

    // A reset brings the toggle back on but leaves the enabled states alone.
    click (row.getEnableButton (1));
    row.resetControls();
    EXPECT_TRUE (row.getEnableButton (1).getToggleState());
    EXPECT_FALSE (row.getChannelLabel (1).isEnabled());
}

TEST_F (MappingRowTest, aBasicEditKeepsTheAdvancedValuesAndUndoRestoresThePrevious)
{
    auto& document = current.document;
    // With the document as a second listener, edits in the row reach the stored configuration as
    // well as the recorder.
    row.addGestureConfigListener (&document);
    auto stored = document.getGestureConfig (0x211);
    // Scale, curve, attack and the other advanced values have no control in the basic row, so the
    // row must remember them from the configuration it was shown and send them along with a later
    // edit.
    stored.scale = 2.5;
    stored.curve = -40.0;
    stored.attack = 300;
    stored.resolution = 1;
    stored.midicc = 7;
    stored.midicc2 = 39;
    stored.latch = true;
    document.gestureConfigChanged (stored);
    row.showGestureConfig (stored);

    type (row.getOffsetLabel (0), "25");
    auto edited = stored;
    edited.offset = 25;
    EXPECT_EQ (document.getGestureConfig (0x211), edited);

    // The undo must take back the offset edit alone. If that edit shared a step with the store
    // above, the document would fall back further than the stored values.
    document.getUndoManager().undo();
    EXPECT_EQ (document.getGestureConfig (0x211), stored);
    // The fixture's destructor removes only the recorder, so the listener added here is removed
    // here.
    row.removeGestureConfigListener (&document);
}

TEST_F (MappingRowTest, showingAConfigurationSetsTheControlsAndHandsItBack)
{
    // The arguments are hand, openness and kind, which makes this id 0x222, shown in slot 2.
    GestureConfig shown (2, 0x20, 0x200);
    shown.offset = 101;
    shown.rest = -30;
    shown.midicc = -1;
    shown.channel = 18;
    shown.linked = 1;
    shown.mute = true;
    row.showGestureConfig (shown);

    EXPECT_EQ (row.getOffsetLabel (2).getText(), "LAST");
    EXPECT_EQ (row.getRestLabel (2).getText(), "-30%");
    EXPECT_EQ (row.getMessageLabel (2).getText(), "-");
    EXPECT_EQ (row.getChannelLabel (2).getText(), "CPL");
    EXPECT_FALSE (row.getMessageLabel (2).isEnabled());
    EXPECT_TRUE (row.getLinkButton (1).getToggleState());
    EXPECT_TRUE (row.getMuteButton (2).getToggleState());
    // The advanced label turns bold once an advanced value differs from its default. Offset, rest
    // and mute do not count, but the scale of 2.0 set below does.
    EXPECT_FALSE (row.getAdvancedLabel (2).getFont().isBold());
    // Many controls changed, yet the listeners hear of it once, with the complete configuration.
    ASSERT_EQ (recorder.received.size(), 1u);
    EXPECT_EQ (recorder.received[0], shown);

    shown.scale = 2.0;
    row.showGestureConfig (shown);
    EXPECT_TRUE (row.getAdvancedLabel (2).getFont().isBold());

    // Another kind, or a hand and openness of no slot, change and send nothing.
    recorder.received.clear();
    GestureConfig other (1, 0x10, 0x300);
    other.offset = 50;
    row.showGestureConfig (other);
    row.showGestureConfig (GestureConfig (3, 0x10, 0x200));
    EXPECT_TRUE (recorder.received.empty());
    // Slot 0 would have shown the offset of 50 if the row had ignored the kind, so it must still
    // have its default text.
    EXPECT_EQ (row.getOffsetLabel (0).getText(), "-");
}

TEST_F (MappingRowTest, outOfRangeValuesSetThroughTheApiAreWrittenBackAsTheControlsShowThem)
{
    GestureConfig odd (1, 0x10, 0x200);
    odd.channel = 0;
    odd.midicc = 200;
    odd.offset = 150;
    row.showGestureConfig (odd);
    // Channel and offset go to the nearest limit: 0 becomes 1, 19 becomes 18 and 150 becomes 101.
    // A message of 200 is not clamped to 128 but becomes -1, which means none.
    ASSERT_EQ (recorder.received.size(), 1u);
    EXPECT_EQ (recorder.received[0].channel, 1u);
    EXPECT_EQ (recorder.received[0].midicc, -1);
    EXPECT_EQ (recorder.received[0].offset, 101);

    odd.channel = 19;
    row.showGestureConfig (odd);
    // The recorder was not cleared, so the newest entry is at the back.
    EXPECT_EQ (recorder.received.back().channel, 18u);
}

TEST_F (MappingRowTest, theChordPlexIndicatorFromAnotherThreadOutlinesTheSlotsChannelLabel)
{
    const auto outline = [this] (int slot)
    { return row.getChannelLabel (slot).findColour (juce::Label::outlineColourId); };
    std::thread stack ([this] { row.setChordPlexIndicator (0x222, true); });
    stack.join();
    // The colour is set on the message thread, so it shows up only after messages have run,
    // although the calling thread has already ended.
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return outline (2) == juce::Colour (0xffff0000); }));
    EXPECT_NE (outline (1), juce::Colour (0xffff0000));

    std::thread off ([this] { row.setChordPlexIndicator (0x222, false); });
    off.join();
    // Switching the indicator off makes the outline fully transparent.
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return outline (2) == juce::Colour (0x00000000); }));
}

TEST_F (MappingRowTest, aDisabledAdvancedLabelOpensNothing)
{
    click (row.getEnableButton (1));
    auto& label = row.getAdvancedLabel (1);
    // The event names the label but goes straight to the row's handler, so the row itself has to
    // notice that the label is disabled.
    row.mouseDown (vimo::test::mouseEventAt (label, {5.0f, 5.0f}, {5.0f, 5.0f}));
    EXPECT_FALSE (row.getAdvancedPopup().isVisible());
}

//==============================================================================
TEST (MappingRowLayout, sizesAndPositionsOfTheFourLayouts)
{
    MidiMappingComponent row;
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 230, 213));
    EXPECT_EQ (row.getEnableButton (2).getBounds(), juce::Rectangle<int> (116, 44, 44, 52));
    EXPECT_EQ (row.getSoloButton (3).getBounds(), juce::Rectangle<int> (187, 188, 20, 20));
    EXPECT_EQ (row.getLinkButton (1).getBounds(), juce::Rectangle<int> (144, 78, 36, 18));

    // One compact hand takes 71 pixels and one full hand 115, so two hands need 142 and 230. When
    // only the right hand is shown, its slots 2 and 3 move to the left edge, to x 4 and 37.
    row.setCompact (true, 2);
    EXPECT_EQ (row.getBounds().getWidth(), 71);
    EXPECT_EQ (row.getEnableButton (2).getBounds(), juce::Rectangle<int> (4, 40, 33, 40));
    EXPECT_EQ (row.getEnableButton (3).getBounds(), juce::Rectangle<int> (37, 40, 33, 40));
    EXPECT_EQ (row.getMuteButton (3).getBounds(), juce::Rectangle<int> (45, 172, 20, 20));
    EXPECT_EQ (row.getLinkButton (1).getBounds(), juce::Rectangle<int> (22, 66, 32, 14));
    for (int slot : {0, 1})
        EXPECT_EQ (row.getChannelLabel (slot).getPosition(), juce::Point<int> (-1000, -1000));
    // Controls of a hidden hand are parked far outside the row; the link button there still takes
    // the compact size.
    EXPECT_EQ (row.getLinkButton (0).getBounds(), juce::Rectangle<int> (-1000, -1000, 32, 14));
    EXPECT_EQ (row.getTitleLabel().getBounds(), juce::Rectangle<int> (-2, 6, 76, 32));
    EXPECT_EQ (row.getTitleLabel().getFont().getHeight(), 15.0f);

    row.setCompact (false, 1);
    EXPECT_EQ (row.getBounds().getWidth(), 115);
    EXPECT_EQ (row.getTitleLabel().getBounds(), juce::Rectangle<int> (16, 6, 96, 34));
    EXPECT_EQ (row.getTitleLabel().getFont().getHeight(), 17.0f);
    EXPECT_EQ (row.getRestLabel (3).getPosition(), juce::Point<int> (-1000, -1000));
    EXPECT_EQ (row.getRestLabel (0).getBounds(), juce::Rectangle<int> (22, 147, 40, 23));

    row.setCompact (true, 0);
    EXPECT_EQ (row.getBounds().getWidth(), 142);
    EXPECT_EQ (row.getTitleLabel().getBounds(), juce::Rectangle<int> (0, 6, 142, 32));
    EXPECT_EQ (row.getSoloButton (0).getBounds(), juce::Rectangle<int> (13, 193, 20, 20));

    // The same size again still lays the controls out.
    row.setCompact (false, 0);
    // JUCE calls resized() only when the size really changes. The button is moved by hand to show
    // that setCompact places the controls even when the row keeps its size.
    row.getMuteButton (0).setTopLeftPosition (3, 3);
    row.setCompact (false, 0);
    EXPECT_EQ (row.getMuteButton (0).getPosition(), juce::Point<int> (21, 188));
    EXPECT_EQ (row.getTitleLabel().getFont().getHeight(), 21.0f);
}

TEST (MappingRowLayout, highlightBandsFollowTheHandsFirstEnableToggle)
{
    MidiMappingComponent row;
    const auto alphaAt = [&row] (int x, int y)
    { return row.createComponentSnapshot (row.getLocalBounds()).getPixelAt (x, y).getAlpha(); };
    EXPECT_EQ (alphaAt (113, 41), 0);
    row.setHighlightedHand (2);
    EXPECT_GT (alphaAt (113, 41), 0); // inside (112, 40, 96, 172)
    EXPECT_EQ (alphaAt (110, 41), 0); // left of it
    EXPECT_EQ (alphaAt (17, 41), 0);  // the left hand's band stays dark
    row.setHighlightedHand (1);
    EXPECT_GT (alphaAt (17, 41), 0);

    // The band starts 4 pixels up and left of the hand's first toggle: (116, 44) gives (112, 40).
    // It is 96 wide in the full layout and 66 in the compact one, with the same height of 172.
    EXPECT_EQ (MidiMappingLayout::getHighlightBand ({116, 44}, false), juce::Rectangle<int> (112, 40, 96, 172));
    EXPECT_EQ (MidiMappingLayout::getHighlightBand ({4, 40}, true), juce::Rectangle<int> (4, 36, 66, 172));
}

TEST (MappingLegend, labelsSitAtTheRowsHeightsInBothLayouts)
{
    MidiMappingLegend legend;
    EXPECT_EQ (legend.getBounds(), juce::Rectangle<int> (0, 0, 108, 239));
    EXPECT_FALSE (legend.isCompact());
    EXPECT_EQ (legend.getLabel (4).getText(), "Link Open/Close");
    EXPECT_EQ (legend.getLabel (4).getBounds(), juce::Rectangle<int> (0, 69, 104, 23));
    EXPECT_EQ (legend.getLabel (5).getY(), 187);

    legend.setCompact (true);
    EXPECT_TRUE (legend.isCompact());
    // The compact rows are less tall at the top, so their labels move up: the link label by 16
    // pixels and label 5 by 17. The size of the legend stays the same.
    EXPECT_EQ (legend.getLabel (4).getY(), 53);
    EXPECT_EQ (legend.getLabel (5).getY(), 170);
    EXPECT_EQ (legend.getLabel (0).getY(), 80);
    EXPECT_EQ (legend.getBounds(), juce::Rectangle<int> (0, 0, 108, 239));

    legend.setCompact (false);
    // Going back must restore the first position exactly, so the offsets may not add up over
    // repeated switches.
    EXPECT_EQ (legend.getLabel (4).getY(), 69);
}

} // namespace
