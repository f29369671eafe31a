#pragma once

#include "ui/DragLabel.h"

namespace vimo
{

// The output of a slot: MIDI channel 1-16, "OSC" (17) or "CPL" (18).
// Message thread only.
class MidiChannelLabel : public DragLabel
{
public:
    explicit MidiChannelLabel (juce::Label& source);

    juce::String getTextFromValue (int value) const override;
    int getValueFromText (const juce::String& text) const override;

protected:
    void textWasChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiChannelLabel)
};

} // namespace vimo
