#include "engine/JuceMidiDeviceSystem.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace vimo
{

namespace
{
class JuceMidiOutputSink : public MidiOutputSink
{
public:
    explicit JuceMidiOutputSink (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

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

juce::Array<MidiDeviceSystem::Device> JuceMidiDeviceSystem::getAvailableDevices()
{
    juce::Array<Device> devices;
    for (const auto& info : juce::MidiOutput::getAvailableDevices())
        devices.add ({info.name, info.identifier});
    return devices;
}

std::unique_ptr<MidiOutputSink> JuceMidiDeviceSystem::openDevice (const juce::String& identifier)
{
    return wrap (juce::MidiOutput::openDevice (identifier));
}

std::unique_ptr<MidiOutputSink> JuceMidiDeviceSystem::createVirtualOutput (const juce::String& name)
{
#if JUCE_LINUX
    // Without a sequencer the framework leaks a port object at every failed
    // attempt, and we retry every few seconds.
    if (! juce::File ("/dev/snd/seq").exists())
        return nullptr;
#endif
    return wrap (juce::MidiOutput::createNewDevice (name));
}

} // namespace vimo
