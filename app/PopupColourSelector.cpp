/*
 * Keeps a colour selector and a shared text value in step both ways: a pick in the selector is
 * written to the value, and a change of the value from elsewhere is shown in the selector. The
 * write is skipped when the value already gives that colour, which ends the echo between the two.
 */
#include "app/PopupColourSelector.h"

namespace vimo
{

PopupColourSelector::PopupColourSelector (const juce::Value& value, juce::Colour defaultColourToUse,
                                          bool canResetToDefault, StoredSettings* settings)
    : selector (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders |
                    juce::ColourSelector::showColourspace,
                4, 7, settings),
      defaultColour (defaultColourToUse)
{
    // Shares the caller's value source, so a later assignment to colourValue reaches the caller
    // too.
    colourValue.referTo (value);

    addAndMakeVisible (selector);
    selector.setName ("Colour");
    selector.setCurrentColour (getColour());
    selector.addChangeListener (this);

    if (canResetToDefault)
    {
        resetButton.setName ("Reset to Default");
        addAndMakeVisible (resetButton);
        resetButton.addListener (this);
    }

    colourValue.addListener (this);
    // Comes last because it triggers resized(), which tests whether the reset button has been made
    // visible.
    setSize (300, 400);
}

PopupColourSelector::~PopupColourSelector()
{
    colourValue.removeListener (this);
    selector.removeChangeListener (this);
}

juce::Colour PopupColourSelector::getColour() const
{
    const auto text = colourValue.toString();
    // An empty text means that no colour has been stored.
    return text.isEmpty() ? defaultColour : juce::Colour::fromString (text);
}

void PopupColourSelector::setColour (juce::Colour newColour)
{
    if (newColour != getColour())
        colourValue = newColour.toDisplayString (true);
}

void PopupColourSelector::buttonClicked (juce::Button*)
{
    setColour (defaultColour);
    // The change callback this causes finds the value already equal and writes nothing.
    selector.setCurrentColour (defaultColour);
}

void PopupColourSelector::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (selector.getCurrentColour() != getColour())
        setColour (selector.getCurrentColour());
}

void PopupColourSelector::valueChanged (juce::Value&)
{
    selector.setCurrentColour (getColour());
}

void PopupColourSelector::resized()
{
    if (resetButton.isVisible())
    {
        // Leaves a 30 pixel strip for the button: at height 400 the selector ends at 370 and the
        // button starts at 374.
        selector.setBounds (0, 0, getWidth(), getHeight() - 30);
        resetButton.changeWidthToFitText (22);
        resetButton.setTopLeftPosition (10, getHeight() - 26);
    }
    else
        selector.setBounds (getLocalBounds());
}

} // namespace vimo
