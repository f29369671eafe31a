/*
 * Exercises the three draggable labels, for messages, percentages and channels, through the steps
 * of a drag, typed text and the text editor. Mouse handlers are called directly with made-up
 * events, so most tests need no display. A drag turns vertical distance into value steps, the
 * label shows each value in its display form, and listeners hear of the result on release. Typed
 * text and text taken over from a source label end up in the same display forms.
 */
#include "ui/MidiCCLabel.h"
#include "ui/MidiChannelLabel.h"
#include "ui/MidiPercentageLabel.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vimo::DragLabel;
using vimo::test::mouseEventAt;

struct LabelListener : public juce::Label::Listener
{
    void labelTextChanged (juce::Label*) override { ++calls; }
    int calls = 0;
};

// The source label is gone when this returns, so whatever the tests see later was taken over in
// the constructor. It opens for editing on a double click, not a single one.
template <typename LabelType> std::unique_ptr<LabelType> makeLabel (const juce::String& text)
{
    juce::Label source ("source", text);
    source.setEditable (false, true, false);
    source.setSize (40, 23);
    auto label = std::make_unique<LabelType> (source);
    label->setSize (40, 23);
    return label;
}

// Drags from (20, 12) by the given steps and returns the texts after each one.
juce::StringArray dragThrough (DragLabel& label, const std::vector<juce::Point<int>>& offsets)
{
    const juce::Point<float> start (20.0f, 12.0f);
    label.mouseDown (mouseEventAt (label, start, start));
    juce::StringArray texts;
    for (auto offset : offsets)
    {
        label.mouseDrag (mouseEventAt (label, start + offset.toFloat(), start));
        texts.add (label.getText());
    }
    // The release happens at the last offset, so the list must not be empty. Negative y is upward
    // and raises the value.
    label.mouseUp (mouseEventAt (label, start + offsets.back().toFloat(), start));
    return texts;
}

TEST (DragLabelSteps, thresholdFallsWithSidewaysDistanceAndStepGrowsPastSixty)
{
    struct Case
    {
        int lastY, dx, dy, change;
    };
    // The cases fit a threshold of 6 pixels, one less for each full 10 pixels sideways, but never
    // below 2: 9 sideways still needs 6, 25 needs 4, and at 100 a single pixel isn't enough. A
    // step is worth 2 at 60 sideways and 3 at 75, to either side. Distance counts from lastY, so
    // going from -6 to -11 is only 5 and does nothing.
    const Case cases[] = {
        {0, 0, -5, 0},  {0, 0, -6, 1},   {0, 0, 6, -1},   {-6, 0, -11, 0}, {-6, 0, -12, 1},
        {0, 25, -4, 1}, {0, 25, -3, 0},  {0, 40, -2, 1},  {0, 100, -1, 0}, {0, 60, -2, 2},
        {0, 75, -2, 3}, {0, -75, -2, 3}, {0, -75, 2, -3}, {0, 9, -6, 1},   {0, 10, -5, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (DragLabel::getDragChange (c.lastY, c.dx, c.dy), c.change)
            << "lastY " << c.lastY << " dx " << c.dx << " dy " << c.dy;
}

TEST (DragLabelSteps, eachStepIsMeasuredFromThePreviousOne)
{
    auto label = makeLabel<vimo::MidiCCLabel> ("10");
    // From 10, -5 is too short and -6 gives 11. Measured from -6, -11 is too short and -12 gives
    // 12. Going back to -2 is 10 pixels down, a single step to 11.
    const auto texts = dragThrough (*label, {{0, -5}, {0, -6}, {0, -11}, {0, -12}, {0, -2}});
    EXPECT_EQ (texts, juce::StringArray ({"10", "11", "11", "12", "11"}));
}

TEST (DragLabelSteps, dragsRunThroughEveryDisplayFormAndStopAtTheEnds)
{
    // 6 pixels up per step with no sideways movement: one step per event.
    const auto run = [] (DragLabel& label, int steps, int direction)
    {
        std::vector<juce::Point<int>> offsets;
        for (int i = 1; i <= steps; ++i)
            offsets.push_back ({0, -6 * i * direction});
        return dragThrough (label, offsets);
    };

    // "-" is -1, so entry i shows value i: 128 is PB and 129 is CP, where the drag stops.
    auto cc = makeLabel<vimo::MidiCCLabel> ("-");
    auto ccTexts = run (*cc, 132, 1);
    EXPECT_EQ (ccTexts[0], "0");
    EXPECT_EQ (ccTexts[127], "127");
    EXPECT_EQ (ccTexts[128], "PB");
    EXPECT_EQ (ccTexts[129], "CP");
    EXPECT_EQ (ccTexts[131], "CP");
    auto ccDown = makeLabel<vimo::MidiCCLabel> ("0");
    EXPECT_EQ (run (*ccDown, 3, -1), juce::StringArray ({"-", "-", "-"}));

    auto percent = makeLabel<vimo::MidiPercentageLabel> ("-");
    percent->setText ("-100", juce::dontSendNotification);
    EXPECT_EQ (percent->getText(), "-100%");
    // Starting at -100, entry i holds i - 99. Entry 99 is therefore 0, shown as "-", entry 199 is
    // 100, and LAST is 101, the upper end.
    auto percentTexts = run (*percent, 203, 1);
    EXPECT_EQ (percentTexts[98], "-1%");
    EXPECT_EQ (percentTexts[99], "-");
    // The same "-" means 0 here but -1 in a message label.
    EXPECT_EQ (percent->getValueFromText ("-"), 0);
    EXPECT_EQ (percentTexts[100], "1%");
    EXPECT_EQ (percentTexts[199], "100%");
    EXPECT_EQ (percentTexts[200], "LAST");
    EXPECT_EQ (percentTexts[202], "LAST");

    auto channel = makeLabel<vimo::MidiChannelLabel> ("1");
    // Starting at 1, entry i holds i + 2, so entry 14 is channel 16, followed by OSC as 17 and CPL
    // as 18.
    const auto channelTexts = run (*channel, 18, 1);
    EXPECT_EQ (channelTexts[14], "16");
    EXPECT_EQ (channelTexts[15], "OSC");
    EXPECT_EQ (channelTexts[16], "CPL");
    EXPECT_EQ (channelTexts[17], "CPL");
}

TEST (DragLabelText, everyTextIsBroughtIntoItsLabelsDisplayForm)
{
    struct Case
    {
        int kind; // 0 message, 1 percentage, 2 channel
        const char* typed;
        const char* shown;
        int value;
    };
    // A message label is strict: a leading zero, a plus sign, trailing letters or a number out of
    // range all give "-". A percentage label rejects malformed numbers too, but limits large ones
    // to -100 and 101 and drops percent signs. A channel label reads whatever number the text
    // starts with, so "5x" is 5, and limits it to 1 to 18. A single letter is enough to choose a
    // special value.
    const Case cases[] = {
        {0, "012", "-", -1},        {0, "+5", "-", -1},      {0, "5x", "-", -1},    {0, "200", "-", -1},
        {0, "c", "CP", 129},        {0, "pb", "PB", 128},    {0, "P", "PB", 128},   {0, "7", "7", 7},
        {0, "-1", "-", -1},         {0, "", "-", -1},        {0, "129", "CP", 129}, {0, "128", "PB", 128},
        {1, "-150", "-100%", -100}, {1, "150", "LAST", 101}, {1, "0", "-", 0},      {1, "l", "LAST", 101},
        {1, "50", "50%", 50},       {1, "012", "-", 0},      {1, "+5", "-", 0},     {1, "5x", "-", 0},
        {1, "50%%", "50%", 50},     {1, "101", "LAST", 101}, {1, "", "-", 0},       {1, "-0", "-", 0},
        {2, "0", "1", 1},           {2, "19", "CPL", 18},    {2, "99", "CPL", 18},  {2, "o", "OSC", 17},
        {2, "c", "CPL", 18},        {2, "", "1", 1},         {2, "5x", "5", 5},     {2, "012", "12", 12},
        {2, "+5", "1", 1},          {2, "-3", "1", 1},       {2, "17", "OSC", 17},  {2, "16", "16", 16},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<DragLabel> label;
        if (c.kind == 0)
            label = makeLabel<vimo::MidiCCLabel> ("-");
        else if (c.kind == 1)
            label = makeLabel<vimo::MidiPercentageLabel> ("-");
        else
            label = makeLabel<vimo::MidiChannelLabel> ("1");
        label->setText (c.typed, juce::dontSendNotification);
        EXPECT_EQ (label->getText(), juce::String (c.shown)) << "kind " << c.kind << " typed \"" << c.typed << "\"";
        EXPECT_EQ (label->getValue(), c.value) << "kind " << c.kind << " typed \"" << c.typed << "\"";
    }
}

// The constructor has to convert the source's text as setText does, or the label would show a raw
// 128 until its first edit.
TEST (DragLabelText, aTextTakenOverFromTheSourceShowsInTheLabelsForm)
{
    EXPECT_EQ (makeLabel<vimo::MidiCCLabel> ("128")->getText(), "PB");
    EXPECT_EQ (makeLabel<vimo::MidiCCLabel> ("200")->getText(), "-");
    EXPECT_EQ (makeLabel<vimo::MidiPercentageLabel> ("50")->getText(), "50%");
    EXPECT_EQ (makeLabel<vimo::MidiPercentageLabel> ("101")->getText(), "LAST");
    EXPECT_EQ (makeLabel<vimo::MidiChannelLabel> ("17")->getText(), "OSC");
    EXPECT_EQ (makeLabel<vimo::MidiChannelLabel> ("")->getText(), "1");
}

TEST (DragLabelText, hugeNumbersSaturateInsteadOfOverflowing)
{
    // Both inputs are far outside the range of int and must stop at its ends instead of wrapping
    // round. Leading spaces are skipped and parsing stops at the first letter, but a plus sign
    // isn't accepted, so "+5" gives 0.
    EXPECT_EQ (DragLabel::parseLeadingInteger ("99999999999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ (DragLabel::parseLeadingInteger ("-99999999999999999999"), std::numeric_limits<int>::min());
    EXPECT_EQ (DragLabel::parseLeadingInteger ("  -42abc"), -42);
    EXPECT_EQ (DragLabel::parseLeadingInteger ("+5"), 0);
}

TEST (DragLabelMouse, aPressWithoutMovementNotifiesOnceAndADisabledLabelIgnoresEverything)
{
    auto label = makeLabel<vimo::MidiCCLabel> ("10");
    LabelListener listener;
    label->addListener (&listener);

    const juce::Point<float> at (20.0f, 12.0f);
    label->mouseDown (mouseEventAt (*label, at, at));
    label->mouseUp (mouseEventAt (*label, at, at));
    // The release notifies even though the text is still 10.
    EXPECT_EQ (listener.calls, 1);

    // The intermediate steps of a drag tell nobody; the release does, once.
    dragThrough (*label, {{0, -6}, {0, -12}});
    EXPECT_EQ (label->getText(), "12");
    EXPECT_EQ (listener.calls, 2);

    // The handlers are called directly, so it is up to the label itself to turn these events away.
    label->setEnabled (false);
    dragThrough (*label, {{0, -6}, {0, -12}});
    label->mouseDoubleClick (mouseEventAt (*label, at, at));
    EXPECT_EQ (label->getText(), "12");
    EXPECT_EQ (listener.calls, 2);
    EXPECT_FALSE (label->isBeingEdited());
    // The listener is destroyed before the label, so it has to be unregistered here.
    label->removeListener (&listener);
}

TEST (DragLabelEditor, opensFilteredAndUpperCasedAndRefusesAFifthOrForeignCharacter)
{
    VIMO_UI_REQUIRE_DISPLAY();
    juce::Component window;
    window.setSize (200, 100);
    auto percent = makeLabel<vimo::MidiPercentageLabel> ("50%");
    auto message = makeLabel<vimo::MidiCCLabel> ("-");
    auto last = makeLabel<vimo::MidiPercentageLabel> ("last");
    for (auto* l : {(DragLabel*)percent.get(), (DragLabel*)message.get(), (DragLabel*)last.get()})
        window.addAndMakeVisible (*l);
    window.addToDesktop (0);
    window.setVisible (true);

    // A missing editor gives its own text, because the message label is expected to open empty and
    // the two must not be confused. The percentage opens without its sign, and "-" opens as
    // nothing.
    const auto openedText = [] (DragLabel& label)
    {
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        return editor != nullptr ? editor->getText() : juce::String ("<no editor>");
    };
    EXPECT_EQ (openedText (*percent), "50");
    EXPECT_EQ (openedText (*message), "");
    EXPECT_EQ (openedText (*last), "LAST");

    auto* editor = message->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The percent sign, the minus and the x are refused in a message label, and the 5 would be a
    // fifth character, so 1234 remains.
    editor->insertTextAtCaret ("12%-34x5");
    EXPECT_EQ (editor->getText(), "1234");

    // Return commits through the display form and tells the listener once.
    LabelListener listener;
    message->addListener (&listener);
    // The leading zero makes this invalid, so the label returns to the "-" it showed before. The
    // listener is still told once.
    editor->setText ("012", false);
    message->hideEditor (false);
    EXPECT_EQ (message->getText(), "-");
    EXPECT_EQ (listener.calls, 1);

    message->showEditor();
    // Hiding an editor deletes it, so the earlier pointer is dead and the new editor has to be
    // fetched again.
    message->getCurrentTextEditor()->setText ("pb", false);
    message->hideEditor (false);
    EXPECT_EQ (message->getText(), "PB");
    EXPECT_EQ (listener.calls, 2);
    message->removeListener (&listener);
    window.removeFromDesktop();
}

} // namespace
