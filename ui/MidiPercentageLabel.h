#pragma once

#include "ui/DragLabel.h"

namespace vimo
{

// An offset or rest value in percent, -100..100, shown as "n%"; "-" is 0 and "LAST" (101) the marker value.
// Message thread only.
class MidiPercentageLabel : public DragLabel
{
public:
    explicit MidiPercentageLabel (juce::Label& source);

    juce::String getTextFromValue (int value) const override;
    int getValueFromText (const juce::String& text) const override;

protected:
    void textWasChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPercentageLabel)
};

} // namespace vimo
