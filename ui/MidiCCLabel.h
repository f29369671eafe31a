#pragma once

#include "ui/DragLabel.h"

namespace vimo
{

// The MIDI message of a slot: "-" none, 0-127 a controller, "PB" pitch wheel (128), "CP" channel pressure (129).
// Message thread only.
class MidiCCLabel : public DragLabel
{
public:
    explicit MidiCCLabel (juce::Label& source);

    juce::String getTextFromValue (int value) const override;
    int getValueFromText (const juce::String& text) const override;

protected:
    void textWasChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCCLabel)
};

} // namespace vimo
