#pragma once

#include "engine/DocumentListener.h"
#include "engine/GestureProcessor.h"
#include "engine/MidiDeviceSystem.h"
#include "engine/MidiOutputDevices.h"
#include "engine/MidiOutputListener.h"
#include "engine/MidiPortListener.h"
#include "engine/OutputPort.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vimo
{

// Turns the values of every gesture mapped to a MIDI channel into controller,
// pitch-wheel and channel-pressure messages, sent at once to the chosen device
// and to the virtual output.
//
// Its rules on the shared value path: MIDI configurations only; a linked pose
// silences a twin that does not drive the same channel and controller; values
// are whole numbers in -16383..16383; decimation per channel and controller.
//
// Lock order: configuration lock, then the ramp lock, then the value lock,
// then the listeners lock and the outputs lock; the document lock is taken
// alone (see OutputPort).
class MidiOutputPort : public DocumentListener, public GestureProcessor, public OutputPort
{
public:
    static constexpr int controllersPerChannel = 130; // 0-127, pitch wheel, channel pressure

    // Message thread; registers with the current document. A null system
    // means the framework's MIDI outputs.
    explicit MidiOutputPort (const juce::String& virtualOutputName, std::unique_ptr<MidiDeviceSystem> system = nullptr);

    // Message thread; leaves the current document, then stops.
    ~MidiOutputPort() override;

    // Message thread; starts the "MIDI Output" thread and the ramp timer.
    void start();

    // Message thread; takes no port lock while the threads end, then the
    // outputs lock.
    void stop();

    // Any thread; atomic.
    void setMidiPortListener (MidiPortListener* listener) noexcept { devices.setPortListener (listener); }

    // The device side, as MidiOutputDevices does it (its comments say which
    // thread may call and which lock each takes).
    // Message thread only; takes the outputs lock exclusively.
    void setOutputName (const juce::String& name) { devices.setOutputName (name); }
    // Any thread holding no lock of the port.
    void refreshOutputs() { devices.refreshOutputs(); }
    // Message thread; takes the outputs lock. Whether the device list changed.
    bool updateOutputs() { return devices.updateOutputs(); }
    // Any thread; takes the outputs lock shared.
    void sendToOutputs (const juce::MidiMessage& message) { devices.sendToOutputs (message); }

    // Message thread; takes the listeners lock.
    void addListener (MidiOutputListener* listener);
    void removeListener (MidiOutputListener* listener);

    // Message thread; takes the configuration lock exclusively.
    void activeGesturesChanged (VimoDocument* document, const GestureConfigMap& active) override;

    // Message thread; takes the outputs lock.
    void documentChanged (VimoDocument* document) override;
    void documentClosing (VimoDocument* document) override;

    // "Gesture Handler" thread; the shared value path (OutputPort), then the
    // value, listeners and outputs locks.
    void processGesture (GestureId id, double x) override { handleGestureValue (id, x); }
    void gestureStopped (GestureId id) override { handleGestureStopped (id); }

    // Any thread, no lock; the devices' own calls say what they take.
    MidiOutputDevices& getDevices() noexcept { return devices; }

protected:
    // Ramp-timer thread, or the caller of startRamp; takes the value lock.
    void sendRampValue (bool force, const GestureConfig& config, double value) override;

    bool isPortOutput (const GestureConfig& config) const noexcept override { return config.isMidiOutput(); }
    bool silencesTwin (const GestureConfig& config, const GestureConfig& twin) const noexcept override;
    double getRestTarget (const GestureConfig& config) const noexcept override;
    void attackStarted() override;
    void sendLiveValue (const LiveValue& live) override;

private:
    void resetValues();
    void sendValue (bool force, GestureId id, int resolution, std::uint32_t channel, int controller,
                    int secondController, int value);
    void sendMidi (bool force, GestureId id, std::uint32_t channel, int controller, int secondController, int value,
                   bool negative);
    void tellListeners (GestureId id, int kind, int value);

    juce::CriticalSection listenersLock;
    juce::Array<MidiOutputListener*> listeners;

    // Under the value lock.
    std::array<std::int64_t, 16 * controllersPerChannel> lastSendTime{};
    std::array<std::int64_t, 16 * controllersPerChannel> lastControllerValue{};
    std::atomic<int> decimation{0};

    MidiOutputDevices devices;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputPort)
};

} // namespace vimo
