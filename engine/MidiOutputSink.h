#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vimo
{

// One open MIDI output: a device or the virtual output.
class MidiOutputSink
{
public:
    virtual ~MidiOutputSink() = default;

    // Any thread; the caller holds the outputs lock shared.
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

} // namespace vimo
