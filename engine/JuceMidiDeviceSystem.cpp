/*
 * Adapts JUCE's MIDI outputs to the device system interface. Listing and opening first check the
 * sequencer node, giving an empty array or null when it is not accessible, and an opened port is
 * returned inside a sink that owns it.
 */
#include "engine/JuceMidiDeviceSystem.h"

#include <juce_audio_devices/juce_audio_devices.h>

#if JUCE_LINUX
#include <unistd.h>
#endif

namespace vimo
{

namespace
{
class JuceMidiOutputSink : public MidiOutputSink
{
public:
    explicit JuceMidiOutputSink (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

    // Relies on output being non-null, which wrap ensures by building a sink only around a port
    // that opened.
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

std::unique_ptr<MidiOutputSink> wrap (std::unique_ptr<juce::MidiOutput> output)
{
    if (output == nullptr)
        return nullptr;
    return std::make_unique<JuceMidiOutputSink> (std::move (output));
}
} // namespace

JuceMidiDeviceSystem::JuceMidiDeviceSystem (juce::String sequencerNode) : sequencer (std::move (sequencerNode)) {}

// Linux needs both read and write permission on the node. The check runs anew on each call, so a
// node that becomes accessible later is noticed without recreating this object.
bool JuceMidiDeviceSystem::isMidiAvailable (const juce::String& sequencerNode)
{
#if JUCE_LINUX
    // The framework opens the sequencer for reading and writing.
    return ::access (sequencerNode.toRawUTF8(), R_OK | W_OK) == 0;
#else
    juce::ignoreUnused (sequencerNode);
    return true;
#endif
}

juce::Array<MidiDeviceSystem::Device> JuceMidiDeviceSystem::getAvailableDevices()
{
    juce::Array<Device> devices;
    if (! isMidiAvailable (sequencer))
        return devices;
    for (const auto& info : juce::MidiOutput::getAvailableDevices())
        devices.add ({info.name, info.identifier});
    return devices;
}

std::unique_ptr<MidiOutputSink> JuceMidiDeviceSystem::openDevice (const juce::String& identifier)
{
    if (! isMidiAvailable (sequencer))
        return nullptr;
    return wrap (juce::MidiOutput::openDevice (identifier));
}

std::unique_ptr<MidiOutputSink> JuceMidiDeviceSystem::createVirtualOutput (const juce::String& name)
{
    if (! isMidiAvailable (sequencer))
        return nullptr;
    return wrap (juce::MidiOutput::createNewDevice (name));
}

} // namespace vimo
