/*
 * Drives the advanced popup through its controls and checks what reaches the document. A change in
 * the popup goes to the mapping row's listeners: the document, which stores it with undo, and a
 * recorder, which lets a test count the notifications and compare their contents. Sliders and the
 * combo box also notify later through the message loop, so tests pump messages before relying on a
 * final count. The last tests check the slider's snapping and the controller names without the
 * popup.
 */
#include "ui/AdvancedConfigurationComponent.h"
#include "ui/MidiControllerNames.h"
#include "ui/MidiMappingComponent.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vimo::GestureConfig;

class AdvancedPopupTest : public ::testing::Test
{
protected:
    AdvancedPopupTest() : popup (row.getAdvancedContent())
    {
        row.setGestureType (0x100);
        row.addGestureConfigListener (&document());
        row.addGestureConfigListener (&recorder);
    }
    // The recorder is destroyed before the row, so it has to be unregistered first or the row
    // would keep a pointer to a dead listener.
    ~AdvancedPopupTest() override
    {
        row.removeGestureConfigListener (&recorder);
        row.removeGestureConfigListener (&document());
    }

    vimo::VimoDocument& document() { return current.document; }

    // Stores config in the document and loads it, as opening the popup does.
    void open (const GestureConfig& config)
    {
        document().gestureConfigChanged (config);
        popup.loadConfig (config);
        vimo::test::pumpMessages (10); // the sliders' and combo box's delayed notifications
        // Whatever opening the popup caused is dropped, so tests count from the first edit.
        recorder.received.clear();
    }

    // The three constructor numbers add up to 0x111, the key under which the tests read the
    // configuration back. Resolution 0 is a single controller, 1 is 14-bit and 2 is dual, and
    // midicc2 is -1 when there is no second controller.
    static GestureConfig midi (int midicc, int resolution = 0, int midicc2 = -1)
    {
        GestureConfig c (1, 0x10, 0x100);
        c.midicc = midicc;
        c.resolution = resolution;
        c.midicc2 = midicc2;
        return c;
    }

    // Only switches a button on. A button that is already on doesn't change state, so it would
    // notify nobody.
    void click (juce::Button& b) { b.setToggleState (true, juce::sendNotification); }

    vimo::test::CurrentDocument current;
    vimo::MidiMappingComponent row;
    // Refers to the content owned by the row, so the row has to be declared before it.
    vimo::AdvancedConfigurationComponent& popup;
    vimo::test::RecordingConfigListener recorder;
};

TEST_F (AdvancedPopupTest, switchingToFourteenBitIsOneEditWithThePreselectedPartner)
{
    open (midi (7));
    const auto before = document().getGestureConfig (0x111);

    click (popup.fourteenBitToggle);
    ASSERT_EQ (recorder.received.size(), 1u);
    EXPECT_EQ (recorder.received[0].resolution, 1);
    // 7 + 32 = 39, the low half that belongs to controller 7.
    EXPECT_EQ (recorder.received[0].midicc2, 39);
    EXPECT_EQ (popup.secondControllerCombo.getText(), "CC# 39 : LSB for 7 (Channel Volume)");
    EXPECT_TRUE (popup.secondControllerCombo.isEnabled());

    // The combo box's delayed notification applies the same configuration again.
    vimo::test::pumpMessages (10);
    for (const auto& c : recorder.received)
        EXPECT_EQ (c, recorder.received[0]);

    // So one undo goes straight back to the single controller.
    document().getUndoManager().undo();
    EXPECT_EQ (document().getGestureConfig (0x111), before);
}

TEST_F (AdvancedPopupTest, theFourteenBitPartnerFollowsTheFirstController)
{
    // Controllers 0 to 31 pair with the one 32 higher, and the parameter numbers 99 and 101 with
    // the one just below. The others here have no natural partner and fall back to 0, including -1
    // for none and values past 127.
    const std::pair<int, int> cases[] = {{0, 32}, {31, 63}, {99, 98}, {101, 100}, {64, 0}, {-1, 0}, {128, 0}, {129, 0}};
    for (auto [first, partner] : cases)
        EXPECT_EQ (vimo::AdvancedConfigurationComponent::getFourteenBitPartner (first), partner) << first;

    open (midi (99));
    click (popup.fourteenBitToggle);
    EXPECT_EQ (popup.secondControllerCombo.getText(), "CC# 98 : Non-Registered Parameter Number - LSB");
}

TEST_F (AdvancedPopupTest, dualAndSingleKeepOrClearTheSecondController)
{
    open (midi (7));
    click (popup.dualCcToggle);
    ASSERT_EQ (recorder.received.size(), 1u);
    EXPECT_EQ (recorder.received[0].resolution, 2);
    // The configuration had no second controller, so dual mode starts from 0 and not from the
    // 14-bit partner 39.
    EXPECT_EQ (recorder.received[0].midicc2, 0);
    EXPECT_EQ (popup.secondControllerCombo.getText(), "CC# 0 : Bank Select");

    // Combo ids are the controller number plus one, because JUCE keeps id 0 for no selection; id
    // 12 is controller 11. Switching modes afterwards must keep this choice rather than preselect
    // 39 again.
    popup.secondControllerCombo.setSelectedId (12, juce::sendNotificationSync);
    click (popup.fourteenBitToggle);
    EXPECT_EQ (recorder.received.back().resolution, 1);
    EXPECT_EQ (recorder.received.back().midicc2, 11);
    click (popup.dualCcToggle);
    EXPECT_EQ (recorder.received.back().midicc2, 11);

    recorder.received.clear();
    click (popup.singleCcToggle);
    ASSERT_EQ (recorder.received.size(), 1u);
    EXPECT_EQ (recorder.received[0].resolution, 0);
    EXPECT_EQ (recorder.received[0].midicc2, -1);
    EXPECT_FALSE (popup.secondControllerCombo.isEnabled());
    // The configuration loses its second controller, but the disabled combo box still shows
    // controller 11.
    EXPECT_EQ (popup.secondControllerCombo.getSelectedId(), 12);
}

TEST_F (AdvancedPopupTest, minimumAndMaximumPushEachOther)
{
    open (midi (7));
    popup.maxSlider->setValue (50.0, juce::sendNotificationSync);
    // A minimum of 60 above the maximum of 50 pushes the maximum up to 60, and the document must
    // receive the pushed value as well.
    popup.minSlider->setValue (60.0, juce::sendNotificationSync);
    vimo::test::pumpMessages (10);
    EXPECT_EQ (popup.maxSlider->getValue(), 60.0);
    EXPECT_EQ (document().getGestureConfig (0x111).max, 60.0);

    // The mirrored case: with the minimum at 20, a maximum of 10 pulls the minimum down to 10.
    popup.minSlider->setValue (20.0, juce::sendNotificationSync);
    popup.maxSlider->setValue (10.0, juce::sendNotificationSync);
    vimo::test::pumpMessages (10);
    EXPECT_EQ (popup.minSlider->getValue(), 10.0);
    EXPECT_EQ (document().getGestureConfig (0x111).min, 10.0);
}

TEST_F (AdvancedPopupTest, theMidiGroupIsOnlyOfferedForControllersOnMidiChannels)
{
    struct Case
    {
        std::uint32_t channel;
        int midicc;
        bool offered;
    };
    // Channels 17 and 18 lie beyond the 16 MIDI channels, and 128 and 129 beyond the controller
    // numbers, so a 14-bit or dual setting makes no sense for them. A row with no controller yet,
    // -1, still offers the group.
    const Case cases[] = {{17, 7, false}, {18, 7, false}, {1, 128, false}, {1, 129, false}, {3, -1, true}};
    for (const auto& c : cases)
    {
        auto config = midi (c.midicc);
        config.channel = c.channel;
        open (config);
        for (juce::Component* control :
             {(juce::Component*)&popup.midiOutputGroup, (juce::Component*)&popup.singleCcToggle,
              (juce::Component*)&popup.dualCcToggle, (juce::Component*)&popup.fourteenBitToggle})
            EXPECT_EQ (control->isEnabled(), c.offered) << "channel " << c.channel << " midicc " << c.midicc;
        // Holds even where the group is offered, since each configuration here has resolution 0.
        EXPECT_FALSE (popup.secondControllerCombo.isEnabled());
    }
}

TEST_F (AdvancedPopupTest, toggleModeDisablesTheContinuousControlsAndSwitchingIsOneEdit)
{
    auto latched = midi (7);
    latched.latch = true;
    open (latched);
    EXPECT_TRUE (popup.toggleModeToggle.getToggleState());
    for (auto* s : {popup.scaleSlider.get(), popup.minSlider.get(), popup.maxSlider.get(), popup.curveSlider.get(),
                    popup.attackSlider.get(), popup.decaySlider.get()})
    {
        EXPECT_FALSE (s->isEnabled());
        EXPECT_FALSE (s->isTextBoxEditable());
    }
    EXPECT_FALSE (popup.invertToggle.isEnabled());

    // Switching turns one toggle on and its counterpart off, yet listeners must hear of it once,
    // or a single click would cost several undo steps.
    click (popup.continuousToggle);
    ASSERT_EQ (recorder.received.size(), 1u);
    EXPECT_FALSE (recorder.received[0].latch);
    EXPECT_TRUE (popup.curveSlider->isEnabled());
    EXPECT_TRUE (popup.invertToggle.isEnabled());

    click (popup.toggleModeToggle);
    ASSERT_EQ (recorder.received.size(), 2u);
    EXPECT_TRUE (recorder.received[1].latch);
}

TEST_F (AdvancedPopupTest, closingUnchangedLeavesTheDocumentAndOddValuesComeBackClamped)
{
    auto plain = midi (7);
    plain.scale = 2.5;
    plain.curve = -12.34;
    plain.attack = 150;
    open (plain);
    // Closing sends the configuration to the listeners even when nothing was edited, so the
    // recorder gets one entry. The document must recognise it as equal and add no undo step, and
    // these fractional values must pass through the sliders unchanged.
    const int undoSteps = document().getUndoManager().getNumberOfUnitsTakenUpByStoredCommands();
    popup.setVisible (true);
    popup.setVisible (false);
    EXPECT_EQ (document().getUndoManager().getNumberOfUnitsTakenUpByStoredCommands(), undoSteps);
    ASSERT_EQ (recorder.received.size(), 1u);
    EXPECT_EQ (recorder.received[0], plain);

    struct Case
    {
        const char* what;
        std::function<void (GestureConfig&)> make;
        std::function<bool (const GestureConfig&)> writtenBack;
    };
    // Each case puts in a value the controls can't represent and states what closing must write
    // back. Scale stops at 5 and attack at 2000, a NaN scale becomes 1, resolution 3 is treated as
    // 14-bit, and an impossible second controller becomes -1 while the resolution is kept.
    const Case cases[] = {
        {"scale 7", [] (GestureConfig& c) { c.scale = 7.0; }, [] (const GestureConfig& c) { return c.scale == 5.0; }},
        {"attack 3000", [] (GestureConfig& c) { c.attack = 3000; },
         [] (const GestureConfig& c) { return c.attack == 2000; }},
        {"NaN scale", [] (GestureConfig& c) { c.scale = std::nan (""); },
         [] (const GestureConfig& c) { return c.scale == 1.0; }},
        {"resolution 3", [] (GestureConfig& c) { c.resolution = 3, c.midicc2 = 40; },
         [] (const GestureConfig& c) { return c.resolution == 1 && c.midicc2 == 40; }},
        {"second controller 999", [] (GestureConfig& c) { c.resolution = 1, c.midicc2 = 999; },
         [] (const GestureConfig& c) { return c.resolution == 1 && c.midicc2 == -1; }},
    };
    for (const auto& c : cases)
    {
        auto odd = midi (7);
        c.make (odd);
        open (odd);
        EXPECT_FALSE (std::isnan (popup.scaleSlider->getValue())) << c.what;
        EXPECT_LE (popup.scaleSlider->getValue(), 5.0) << c.what;
        // Resolutions 1 and 3 both show as 14-bit here; dual, 2, isn't among the cases.
        EXPECT_EQ (popup.fourteenBitToggle.getToggleState(), odd.resolution != 0) << c.what;
        popup.setVisible (true);
        popup.setVisible (false);
        EXPECT_TRUE (c.writtenBack (document().getGestureConfig (0x111))) << c.what;
    }
}

TEST_F (AdvancedPopupTest, everyWayOfClosingThePopupAppliesTheEditsOnce)
{
    VIMO_UI_REQUIRE_DISPLAY();
    auto& window = row.getAdvancedPopup();
    // The cast calls keyPressed through the base class, where it is public.
    const std::function<void()> ways[] = {
        [&] { window.getCloseButton().triggerClick(); },
        [&] { static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [&] { window.inputAttemptWhenModal(); },
        [&] { window.setVisible (false); },
    };
    // The four ways use scales 2, 3, 4 and 5, so a value left over from the previous round can't
    // pass for this one. The increment happens after the slider has taken the value, hence scale -
    // 1 in the last check.
    int scale = 2;
    for (const auto& close : ways)
    {
        open (midi (7));
        window.showAtMouse ("title");
        popup.scaleSlider->setValue (scale++, juce::sendNotificationSync);
        // The edit itself notifies once, and closing must then add exactly one more, equal
        // notification.
        ASSERT_EQ (recorder.received.size(), 1u);
        close();
        // Some ways of closing take effect only through the message loop. The extra pumping
        // afterwards gives a surplus notification time to show up in the count.
        ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return ! window.isVisible(); }));
        vimo::test::pumpMessages (10);
        ASSERT_EQ (recorder.received.size(), 2u);
        EXPECT_EQ (recorder.received[1], recorder.received[0]);
        EXPECT_EQ (document().getGestureConfig (0x111).scale, scale - 1);
    }
}

TEST (ConfigSliderSnap, aPlainDragMovesInTenthsTowardZeroEverythingElseIsLeftToTheInterval)
{
    juce::Slider source;
    source.setRange (-100.0, 100.0, 0.01);
    vimo::ConfigSlider slider (source);
    // Cut to tenths toward zero, -3.57 becomes -3.5, where rounding down would give -3.6. The
    // other drag modes return the value as it is, leaving the 0.01 interval to do the rounding.
    EXPECT_DOUBLE_EQ (slider.snapValue (-3.57, juce::Slider::absoluteDrag), -3.5);
    EXPECT_DOUBLE_EQ (slider.snapValue (42.99, juce::Slider::absoluteDrag), 42.9);
    EXPECT_DOUBLE_EQ (slider.snapValue (-3.57, juce::Slider::velocityDrag), -3.57);
    EXPECT_DOUBLE_EQ (slider.snapValue (-3.57, juce::Slider::notDragging), -3.57);
    EXPECT_EQ (slider.getInterval(), 0.01);
}

TEST (MidiControllerNames, followTheMidiControllerAssignments)
{
    // Numbers 32 to 63 take their text from the controller 32 lower, so 44 names 12, even when
    // that one is undefined as with 63. Numbers outside 0 to 127 give an empty text.
    const std::pair<int, const char*> cases[] = {
        {0, "Bank Select"},
        {3, "Undefined"},
        {19, "General Purpose Controller 4"},
        {32, "LSB for 0 (Bank Select)"},
        {38, "LSB for 6 (Data Entry)"},
        {39, "LSB for 7 (Channel Volume)"},
        {44, "LSB for 12 (Effect control 1)"},
        {63, "LSB for 31 (Undefined)"},
        {64, "Damper Pedal on/off (Sustain)"},
        {71, "Sound Controller 2 (Timbre/Harmonic Intens.)"},
        {79, "Sound Controller 10 (undefined)"},
        {83, "General Purpose Controller 8"},
        {95, "Effects 5 Depth"},
        {110, "Undefined"},
        {127, "Poly Mode On (+ mono off, +all notes off)"},
        {128, ""},
        {-1, ""},
    };
    for (auto [n, text] : cases)
        EXPECT_EQ (vimo::getMidiControllerName (n), juce::String (text)) << n;
}

} // namespace
