#pragma once

#include <juce_core/juce_core.h>

namespace vimo
{

// Any thread; no lock. The name of MIDI controller 0-127 after the MIDI 1.0
// controller assignments; an empty text for any other number.
const juce::String& getMidiControllerName (int controller);

} // namespace vimo
