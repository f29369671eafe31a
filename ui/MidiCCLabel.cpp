/*
 * Converts between a slot's text and its value, with -1 for none. Changed text passes through
 * textWasChanged(), which rewrites special and out-of-range values; 0 to 127 stay as they are.
 */
#include "ui/MidiCCLabel.h"

namespace vimo
{

// The body makes the call because a base class constructor cannot reach this class's override.
MidiCCLabel::MidiCCLabel (juce::Label& source) : DragLabel (source, -1, 129, "0123456789PBpbCc")
{
    // The text taken over from the source shows in this label's own form too.
    textWasChanged();
}

juce::String MidiCCLabel::getTextFromValue (int value) const
{
    // 128 comes out as "128" here; textWasChanged() turns it into "PB" once it is the label's
    // text.
    return value == getMinimum() ? juce::String ("-") : juce::String (value);
}

int MidiCCLabel::getValueFromText (const juce::String& text) const
{
    // The first letter decides, in either case: "p" is 128 and "c" is 129.
    const auto upper = text.toUpperCase();
    if (upper.startsWith ("P"))
        return 128;
    if (upper.startsWith ("C"))
        return 129;
    const int n = parseLeadingInteger (text);
    return isExactDecimal (text, n) ? n : -1;
}

void MidiCCLabel::textWasChanged()
{
    const auto text = getText();
    if (text.isEmpty())
    {
        setText ("-", juce::dontSendNotification);
        return;
    }
    const int v = getValueFromText (text);
    // A number past the range, such as 130, falls back to "-".
    if (v < 0 || v > 129)
        setText ("-", juce::dontSendNotification);
    else if (v == 129)
        setText ("CP", juce::dontSendNotification);
    else if (v == 128)
        setText ("PB", juce::dontSendNotification);
}

} // namespace vimo
