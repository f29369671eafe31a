#pragma once

#include "engine/MidiDeviceSystem.h"

namespace vimo
{

// The framework's MIDI outputs. Devices are opened by the identifier of the
// same list the names came from, so two devices with one name stay apart.
class JuceMidiDeviceSystem : public MidiDeviceSystem
{
public:
    juce::Array<Device> getAvailableDevices() override;
    std::unique_ptr<MidiOutputSink> openDevice (const juce::String& identifier) override;
    std::unique_ptr<MidiOutputSink> createVirtualOutput (const juce::String& name) override;
};

} // namespace vimo
