#pragma once

#include "engine/MidiOutputSink.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace vimo
{

// The system's MIDI outputs, behind an interface so that tests script device
// lists, hot-plug and failures.
class MidiDeviceSystem
{
public:
    struct Device
    {
        juce::String name;
        juce::String identifier;
    };

    virtual ~MidiDeviceSystem() = default;

    // Message thread.
    virtual juce::Array<Device> getAvailableDevices() = 0;

    // Message thread; null when the device cannot be opened. The identifier
    // comes from the last getAvailableDevices.
    virtual std::unique_ptr<MidiOutputSink> openDevice (const juce::String& identifier) = 0;

    // Message thread; null when the platform offers no virtual outputs.
    virtual std::unique_ptr<MidiOutputSink> createVirtualOutput (const juce::String& name) = 0;
};

} // namespace vimo
