#pragma once

#include "engine/DataOutputProcessor.h"
#include "engine/DocumentListener.h"
#include "engine/GestureProcessor.h"
#include "engine/MidiDeviceSystem.h"
#include "engine/MidiOutputDevices.h"
#include "engine/MidiOutputListener.h"
#include "engine/MidiPortListener.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>

namespace vimo
{

// Turns the values of every gesture mapped to a MIDI channel into controller,
// pitch-wheel and channel-pressure messages, sent at once to the chosen device
// and to the virtual output.
//
// Lock order: configuration lock, then the document lock, then the ramp lock,
// then the value lock, then the listeners lock and the outputs lock.
class MidiOutputPort : public DocumentListener, public GestureProcessor, public DataOutputProcessor
{
public:
    static constexpr std::int32_t unsetSentValue = std::numeric_limits<std::int32_t>::min();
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

    // Message thread; takes the listeners lock.
    void addListener (MidiOutputListener* listener);
    void removeListener (MidiOutputListener* listener);

    // Message thread; takes the configuration lock exclusively.
    void activeGesturesChanged (VimoDocument* document, const GestureConfigMap& active) override;

    // Message thread; takes the outputs lock.
    void documentChanged (VimoDocument* document) override;
    void documentClosing (VimoDocument* document) override;

    // "Gesture Handler" thread; takes the configuration lock shared, then the
    // document, ramp, value and outputs locks in turn.
    void processGesture (GestureId id, double x) override;
    void gestureStopped (GestureId id) override;

    // Any thread, no lock; the devices' own calls say what they take.
    MidiOutputDevices& getDevices() noexcept { return devices; }

protected:
    // Ramp-timer thread, or the caller of startRamp; takes the value lock.
    void sendRampValue (bool force, const GestureConfig& config, double value) override;

private:
    void resetValues();
    void goToRest (bool withDecay, const GestureConfig& config);
    void sendValue (bool force, GestureId id, int resolution, std::uint32_t channel, int controller,
                    int secondController, int value);
    void sendMidi (bool force, GestureId id, std::uint32_t channel, int controller, int secondController, int value,
                   bool negative);
    void tellListeners (GestureId id, int kind, int value);

    juce::ReadWriteLock configLock;
    GestureConfigMap activeConfigs;

    juce::CriticalSection listenersLock;
    juce::Array<MidiOutputListener*> listeners;

    // Never taken twice by one thread, so a plain shared mutex: the hot path
    // passes it once or twice per value.
    std::shared_mutex valueLock;
    std::array<double, numGestureSlots> lastMappedValue{};
    std::array<std::int32_t, numGestureSlots> lastSentValue{};
    std::array<std::int64_t, numGestureSlots> attackStartTime{};
    std::array<double, numGestureSlots> attackStartMappedValue{};
    std::array<double, numGestureSlots> attackStartSentValue{};
    std::array<std::int64_t, 16 * controllersPerChannel> lastSendTime{};
    std::array<std::int64_t, 16 * controllersPerChannel> lastControllerValue{};
    std::atomic<int> decimation{0};

    MidiOutputDevices devices;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputPort)
};

} // namespace vimo
