#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// A slider of the advanced settings: a plain drag moves in tenths, a drag
// with the control key held (the toolkit's velocity mode) in steps of the
// interval, and a double click opens the text box. Message thread only.
class ConfigSlider : public juce::Slider
{
public:
    // Takes over the source's focus order, range, style, text box and the six
    // colours of thumb, fill and text box; not its value, suffix or listeners.
    explicit ConfigSlider (juce::Slider& source);

    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfigSlider)
};

} // namespace vimo
