/*
 * Maps the text of an output-channel label to a number from 1 to 18 and back, and rewrites any new
 * text into its display form.
 */
#include "ui/MidiChannelLabel.h"

namespace vimo
{

MidiChannelLabel::MidiChannelLabel (juce::Label& source) : DragLabel (source, 1, 18, "0123456789OSCoscCPLcpl")
{
    // The text taken over from the source shows in this label's own form too.
    textWasChanged();
}

juce::String MidiChannelLabel::getTextFromValue (int value) const
{
    return juce::String (value);
}

int MidiChannelLabel::getValueFromText (const juce::String& text) const
{
    const auto upper = text.toUpperCase();
    // The first letter alone decides, so "o" is enough for OSC; digits are clamped, so "40"
    // becomes 18.
    if (upper.startsWith ("O"))
        return 17;
    if (upper.startsWith ("C"))
        return 18;
    return juce::jlimit (1, 18, parseLeadingInteger (text));
}

void MidiChannelLabel::textWasChanged()
{
    const auto text = getText();
    if (text.isEmpty())
    {
        setText ("1", juce::dontSendNotification);
        return;
    }
    const int v = getValueFromText (text);
    // JUCE's setText calls textWasChanged again; that ends because "OSC" maps to 17 and back to
    // "OSC", an unchanged text.
    setText (v == 18   ? juce::String ("CPL")
             : v == 17 ? juce::String ("OSC")
                       : juce::String (v),
             juce::dontSendNotification);
}

} // namespace vimo
