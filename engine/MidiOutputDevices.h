#pragma once

#include "engine/MidiDeviceSystem.h"
#include "engine/MidiPortListener.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vimo
{

// The two outputs every MIDI message goes to: the device named in the document
// and the virtual output published under the application's name. The "MIDI
// Output" thread checks the system's list every few seconds on the message
// thread, reopens the chosen device when it is (again) present, retries the
// virtual output and reports list changes to the port listener.
class MidiOutputDevices : private juce::Thread
{
public:
    static constexpr const char* noDeviceName = "Null Device";
    static constexpr int refreshIntervalMs = 5000;

    // Message thread. The virtual output takes virtualOutputName; an empty name
    // publishes none.
    MidiOutputDevices (const juce::String& virtualOutputName, std::unique_ptr<MidiDeviceSystem> system);
    ~MidiOutputDevices() override;

    // Message thread. Starts the "MIDI Output" thread.
    void start();

    // Message thread; takes the outputs lock exclusively after the thread has
    // ended. Closes both outputs. Returns false only when the thread had to be
    // killed.
    bool stop();

    // Any thread; atomic.
    void setPortListener (MidiPortListener* listener) noexcept { portListener.store (listener); }

    // Message thread only (it runs the update on this thread while holding the
    // outputs lock). Closes the device and opens the one named, if present.
    void setOutputName (const juce::String& name);

    // Any thread holding no lock of the port: runs the update on the message
    // thread, waits for it and tells the port listener when the list changed.
    void refreshOutputs();

    // Message thread; takes the outputs lock. Returns whether the list changed.
    bool updateOutputs();

    // Any thread; takes the outputs lock shared. Goes to the device, then the
    // virtual output; dropped when neither is open.
    void sendToOutputs (const juce::MidiMessage& message);

    // Any thread; takes the outputs lock shared.
    juce::StringArray getDeviceNames() const;
    bool isDeviceOpen() const;
    bool isVirtualOutputOpen() const;

private:
    void run() override;

    struct Pending;

    const std::unique_ptr<MidiDeviceSystem> system;
    std::atomic<MidiPortListener*> portListener{nullptr};

    juce::ReadWriteLock outputsLock;
    juce::StringArray deviceNames;
    juce::Array<MidiDeviceSystem::Device> devices;
    juce::String selectedName{"-1"};
    std::unique_ptr<MidiOutputSink> selectedDevice;
    std::unique_ptr<MidiOutputSink> virtualOutput;
    const juce::String virtualOutputName;
    bool reportedVirtualFailure = false; // message thread only

    // Lets an update posted by the thread find out, on the message thread,
    // whether this object still wants it.
    std::shared_ptr<std::atomic<MidiOutputDevices*>> liveness;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputDevices)
};

} // namespace vimo
