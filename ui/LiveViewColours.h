#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vimo
{

// The document's three colours as one frame of the live view paints them.
struct LiveViewColours
{
    // Any thread but the message thread (which may read its document
    // directly); takes the application's document lock for reading, then the
    // document's own. The defaults while there is no document.
    static LiveViewColours read();

    // Negative below 0, else positive; the disabled colour when inactive. The
    // alpha scaled by |value| (rounded, at most 255), then by the opacity;
    // transparent for 0.
    juce::Colour forValue (float value, bool active) const noexcept;
    // A bar's colour: the positive or negative one at the opacity.
    juce::Colour forBar (bool negativeValue) const noexcept;

    juce::Colour positive, negative, disabled;
    // Of the group the colours are painted in.
    float opacity = 1.0f;
};

} // namespace vimo
