#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vimo
{

// Any thread; no lock. "Arial Narrow" at the given height, plain: the compact
// font of the main window's texts (the platform substitutes it where missing).
juce::Font getNarrowFont (float height);

} // namespace vimo
