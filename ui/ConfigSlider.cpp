/*
 * Clones the look and range of an existing slider, then changes two behaviours: snapValue thins
 * out the values of a plain drag, and mouseDoubleClick opens the text box.
 */
#include "ui/ConfigSlider.h"

#include <cmath>

namespace vimo
{

ConfigSlider::ConfigSlider (juce::Slider& source) : juce::Slider (source.getName())
{
    setExplicitFocusOrder (source.getExplicitFocusOrder());
    setRange (source.getMinimum(), source.getMaximum(), source.getInterval());
    setSliderStyle (source.getSliderStyle());
    setTextBoxStyle (source.getTextBoxPosition(), ! source.isTextBoxEditable(), source.getTextBoxWidth(),
                     source.getTextBoxHeight());
    for (auto id : {juce::Slider::thumbColourId, juce::Slider::rotarySliderFillColourId,
                    juce::Slider::textBoxTextColourId, juce::Slider::textBoxBackgroundColourId,
                    juce::Slider::textBoxHighlightColourId, juce::Slider::textBoxOutlineColourId})
        setColour (id, source.findColour (id, false));
}

double ConfigSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    // Truncation goes towards zero, so 0.37 becomes 0.3 and -0.37 becomes -0.3. Other drag modes
    // pass through unchanged and keep the finer interval.
    if (dragMode == juce::Slider::absoluteDrag)
        return std::trunc (attemptedValue * 10.0) / 10.0;
    return attemptedValue;
}

void ConfigSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        showTextBox();
}

} // namespace vimo
