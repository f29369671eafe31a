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
    // alpha scaled by |value| (rounded, at most 255); transparent for 0.
    juce::Colour forValue (float value, bool active) const noexcept;

    juce::Colour positive, negative, disabled;
};

} // namespace vimo
