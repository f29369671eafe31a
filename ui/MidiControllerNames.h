#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vimo
{

// The names of MIDI controllers 0-127 after the MIDI 1.0 controller
// assignments, built before the application starts. Any thread; no lock.
extern const std::array<juce::String, 128> midiControllerNames;

// Any thread; no lock. The name of controller 0-127; an empty text for any
// other number.
const juce::String& getMidiControllerName (int controller);

} // namespace vimo
