/*
 * Paints the colour held in a shared text value and opens an editor for it. A click goes to
 * showPopup(), which hands the popup the same value; a change to that value, from there or
 * elsewhere, comes back through valueChanged(), which repaints the swatch if the colour differs
 * from the last one noted. The listener is attached in the constructor and detached in the
 * destructor.
 */
#include "app/ColourEditorComponent.h"

#include "app/PopupColourSelector.h"

namespace vimo
{

ColourEditorComponent::ColourEditorComponent (juce::UndoManager* undo, const juce::Value& value,
                                              juce::Colour defaultColourToUse, bool resetAllowed)
    : undoManager (undo), defaultColour (defaultColourToUse), canResetToDefault (resetAllowed)
{
    // Shares the caller's underlying value instead of copying its text, so changes made elsewhere
    // reach the swatch.
    colourValue.referTo (value);
    colourValue.addListener (this);
}

ColourEditorComponent::~ColourEditorComponent()
{
    colourValue.removeListener (this);
}

juce::Colour ColourEditorComponent::getColour() const
{
    const auto text = colourValue.toString();
    return text.isEmpty() ? defaultColour : juce::Colour::fromString (text);
}

void ColourEditorComponent::valueChanged (juce::Value&)
{
    const auto colour = getColour();
    if (colour == lastColour)
        return;
    lastColour = colour;
    repaint();
}

void ColourEditorComponent::mouseDown (const juce::MouseEvent&)
{
    showPopup();
}

void ColourEditorComponent::showPopup()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // The box is modal, lives on the desktop and deletes the popup when dismissed.
    juce::CallOutBox::launchAsynchronously (
        std::make_unique<PopupColourSelector> (colourValue, defaultColour, canResetToDefault), getScreenBounds(),
        nullptr);
}

void ColourEditorComponent::paint (juce::Graphics& g)
{
    const auto c = getColour();
    const int w = getWidth(), h = getHeight();

    g.fillAll (juce::Colour (0xff808080));
    // Both square colours are tinted, so the squares show through a translucent colour and vanish
    // under an opaque one.
    g.fillCheckerBoard (juce::Rectangle<int> (2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4)).toFloat(), 10.0f,
                        10.0f, juce::Colour (0xffdddddd).overlaidWith (c), juce::Colour (0xffffffff).overlaidWith (c));

    // Text contrast is judged against the colour as seen over white, which matters for translucent
    // ones.
    g.setColour (juce::Colours::white.overlaidWith (c).contrasting (1.0f));
    g.setFont (juce::Font ((float)h * 0.6f, juce::Font::bold));
    g.drawFittedText (c.toDisplayString (false), 2, 1, juce::jmax (0, w - 4), juce::jmax (0, h - 2),
                      juce::Justification::centred, 1, 0.7f);
}

} // namespace vimo
