/*
 * Sets up the slider and turns document values into thumb positions, without notifying listeners,
 * so a refresh is not taken for an edit.
 */
#include "app/BoundarySlider.h"

#include <cmath>

namespace vimo
{

BoundarySlider::BoundarySlider (Scale s)
    : juce::Slider (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox), scale (s)
{
    setRange (0.0, 100.0, 0.1);
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff999999));
    setTextValueSuffix ("%");
    setChangeNotificationOnlyOnRelease (true);
    setPopupDisplayEnabled (true, false, nullptr);
}

void BoundarySlider::setDocumentRange (double minimum, double maximum)
{
    // A value that is not a number would poison the slider's clamping.
    auto percent = [this] (double value)
    {
        // On the positionY scale 250 gives (250 - 100) * 1 / 3 = 50 %.
        const double p = scale.toPercent (value);
        return std::isfinite (p) ? p : 0.0;
    };
    setMinAndMaxValues (percent (minimum), percent (maximum), juce::dontSendNotification);
}

} // namespace vimo
