/*
 * Reads whatever text a percentage field receives as a whole number and writes it back in one
 * fixed spelling, so 150 turns into LAST and -150% into -100%.
 */
#include "ui/MidiPercentageLabel.h"

namespace vimo
{

MidiPercentageLabel::MidiPercentageLabel (juce::Label& source) : DragLabel (source, -100, 101, "-0123456789LASTlast")
{
    // The text taken over from the source shows in this label's own form too.
    textWasChanged();
}

juce::String MidiPercentageLabel::getTextFromValue (int value) const
{
    return value == 0 ? juce::String ("-") : juce::String (value);
}

int MidiPercentageLabel::getValueFromText (const juce::String& text) const
{
    if (text.toUpperCase().startsWith ("L"))
        return 101;
    // The percent sign goes first, because what remains must be exactly one number; other text
    // counts as 0.
    const auto number = text.trimCharactersAtEnd ("%");
    const int n = parseLeadingInteger (number);
    return isExactDecimal (number, n) ? n : 0;
}

void MidiPercentageLabel::textWasChanged()
{
    const auto text = getText();
    juce::String shown;
    if (text.isEmpty())
        shown = "-";
    else
    {
        const int v = getValueFromText (text);
        if (v == 0)
            shown = "-";
        else if (v < getMinimum())
            shown = juce::String (getMinimum()) + "%";
        else if (v >= 101)
            shown = "LAST";
        else
            shown = juce::String (v) + "%";
    }
    // setText calls back into this method when the text differs; a finished form reads back as
    // itself, so that second pass changes nothing.
    setText (shown, juce::dontSendNotification);
}

} // namespace vimo
