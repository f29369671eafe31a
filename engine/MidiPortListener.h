#pragma once

#include <juce_core/juce_core.h>

namespace vimo
{

// Hears the list of MIDI output names offered to the user ("Null Device"
// first) whenever it changes.
class MidiPortListener
{
public:
    virtual ~MidiPortListener() = default;

    // "MIDI Output" thread, or the message thread when a new device name is
    // set; called with no lock of the port held.
    virtual void midiOutputDevicesChanged (const juce::StringArray& deviceNames) = 0;
};

} // namespace vimo
