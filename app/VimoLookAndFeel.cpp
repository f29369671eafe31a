/*
 * Gives toggling text buttons and pop-up menus their own drawing and leaves plain buttons to
 * LookAndFeel_V2. Both button methods ask isTogglingButton first, so the background and the text
 * of one button follow the same style. For a toggling button the state is shown by the plate
 * behind the text and by the strength of the text colour.
 */
#include "app/VimoLookAndFeel.h"

#include "ui/NarrowFont.h"

namespace vimo
{

namespace
{
bool isTogglingButton (const juce::Button& button)
{
    return button.getClickingTogglesState();
}
} // namespace

VimoLookAndFeel::VimoLookAndFeel()
{
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xffacacac));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffacacac));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff999999));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff666666));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffeeeeee));
}

void VimoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour, bool isMouseOverButton,
                                            bool isButtonDown)
{
    if (! isTogglingButton (button))
    {
        LookAndFeel_V2::drawButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown);
        return;
    }

    // The 1.5 taken off is the rim's stroke width: with the path inset by 0.75, the stroke ends at
    // the button's edge. At 40 wide, w is 38.5, the path runs from 0.75 to 39.25 and the stroke
    // covers 0 to 40.
    const auto w = (float)button.getWidth() - 1.5f;
    const auto h = (float)button.getHeight() - 1.5f;

    // An off toggle has no background at all, only its dimmed text.
    if (w <= 1.5f || h <= 1.5f || ! button.getToggleState())
        return;

    juce::Path outline;
    outline.addRoundedRectangle (0.75f, 0.75f, w, h, juce::jmin (w * 0.25f, h * 0.25f));

    const juce::Colour edge (0xaaffffff);
    // withAlpha replaces the alpha of 0xaa instead of scaling it, so the fill is white at 30
    // percent, fainter than the rim.
    g.setColour (edge.withAlpha (0.3f));
    g.fillPath (outline);

    if (button.isEnabled())
    {
        g.setColour (edge);
        g.strokePath (outline, juce::PathStrokeType (1.5f));
    }
}

void VimoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton,
                                      bool isButtonDown)
{
    if (! isTogglingButton (button))
    {
        LookAndFeel_V2::drawButtonText (g, button, isMouseOverButton, isButtonDown);
        return;
    }

    juce::Colour textColour (0xff333333);
    if (button.isEnabled())
        textColour = button.getToggleState() ? juce::Colour (0x88ffffff) : juce::Colour (0x66ffffff);

    const int width = button.getWidth();
    const int height = button.getHeight();
    // An eighth is kept free on each side: a height of 24 gives an indent of 3 and a font height
    // of 18.
    const auto yIndent = (float)height * 0.125f;
    const auto leftIndent = (float)width * 0.125f;

    g.setColour (textColour);
    g.setFont (getNarrowFont ((float)height - 2.0f * yIndent));
    g.drawFittedText (button.getButtonText(), (int)leftIndent, (int)yIndent, width - (int)(2.0f * leftIndent),
                      (int)((float)height - 2.0f * yIndent), juce::Justification::centred, 1, 0.7f);
}

void VimoLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

juce::Font VimoLookAndFeel::getNarrowFont (float height)
{
    // The namespace must be spelled out; the bare name would find this member and recurse without
    // end.
    return vimo::getNarrowFont (height);
}

} // namespace vimo
