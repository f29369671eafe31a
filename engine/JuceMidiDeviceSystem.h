#pragma once

#include "engine/MidiDeviceSystem.h"

namespace vimo
{

// The framework's MIDI outputs. Devices are opened by the identifier of the
// same list the names came from, so two devices with one name stay apart.
// On Linux the framework is not asked at all while the ALSA sequencer cannot
// be opened: each attempt would print the library's own error and leak a
// port. Every update looks again, so a sequencer that appears is picked up.
class JuceMidiDeviceSystem : public MidiDeviceSystem
{
public:
    static constexpr const char* defaultSequencerNode = "/dev/snd/seq";

    // The node is the sequencer's device file; only tests name another.
    explicit JuceMidiDeviceSystem (juce::String sequencerNode = defaultSequencerNode);

    // Any thread. Whether the framework can reach the system's MIDI at all.
    static bool isMidiAvailable (const juce::String& sequencerNode = defaultSequencerNode);

    juce::Array<Device> getAvailableDevices() override;
    std::unique_ptr<MidiOutputSink> openDevice (const juce::String& identifier) override;
    std::unique_ptr<MidiOutputSink> createVirtualOutput (const juce::String& name) override;

private:
    const juce::String sequencer;
};

} // namespace vimo
