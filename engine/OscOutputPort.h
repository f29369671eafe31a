#pragma once

#include "engine/DataOutputProcessor.h"
#include "engine/DocumentListener.h"
#include "engine/GestureProcessor.h"
#include "engine/OscBundleWriter.h"
#include "engine/OscClient.h"
#include "engine/OscOutputListener.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace vimo
{

// Sends the values of every gesture mapped to OSC as one float32 in an
// immediate bundle, one datagram per value, to the document's host and port.
//
// Lock order: configuration lock, then the document lock, then the ramp lock,
// then the value lock, then the packet lock and the client lock.
class OscOutputPort : public DocumentListener, public GestureProcessor, public DataOutputProcessor
{
public:
    // Message thread; registers with the current document and starts the
    // ramp timer.
    OscOutputPort();

    // Message thread; stops the ramp timer, closes the socket, leaves the
    // current document.
    ~OscOutputPort() override;

    // Message thread; takes the listeners lock.
    void addListener (OscOutputListener* listener);
    void removeListener (OscOutputListener* listener);

    // Message thread; takes the client lock exclusively.
    void setHostAndPort (const juce::String& host, int port);

    // Message thread, before the first document change; takes the client
    // lock. The handler runs on any thread with no lock held and must hand the
    // box to the message thread without waiting; by default the text goes to
    // the standard error.
    void setAlertHandler (OscClient::AlertHandler handler) { client.setAlertHandler (std::move (handler)); }

    // Message thread; takes the configuration lock exclusively.
    void activeGesturesChanged (VimoDocument* document, const GestureConfigMap& active) override;

    // Message thread; takes the client lock.
    void documentChanged (VimoDocument* document) override;
    void documentClosing (VimoDocument* document) override;

    // "Gesture Handler" thread; takes the configuration lock shared, then the
    // document, ramp, value and client locks in turn.
    void processGesture (GestureId id, double x) override;
    void gestureStopped (GestureId id) override;

    // Any thread, no lock; the client's own calls say what they take.
    const OscClient& getClient() const noexcept { return client; }

protected:
    // Ramp-timer thread, or the caller of startRamp.
    void sendRampValue (bool force, const GestureConfig& config, double value) override;

private:
    void goToRest (bool withDecay, const GestureConfig& config);
    void sendValue (bool force, GestureId id, double value);
    void tellListeners (GestureId id, double value);

    juce::ReadWriteLock configLock;
    GestureConfigMap activeConfigs;

    juce::CriticalSection listenersLock;
    juce::Array<OscOutputListener*> listeners;

    // Never taken twice by one thread, so a plain shared mutex: the hot path
    // passes it once or twice per value.
    std::shared_mutex valueLock;
    std::array<double, numGestureSlots> lastMappedValue{};
    std::array<double, numGestureSlots> lastSentValue{};
    std::array<std::int64_t, numGestureSlots> attackStartTime{};
    std::array<double, numGestureSlots> attackStartMappedValue{};
    std::array<double, numGestureSlots> attackStartSentValue{};
    std::array<std::int64_t, numGestureSlots> lastSendTime{};
    std::array<std::atomic<bool>, numGestureSlots> pathTooLongReported{};
    std::atomic<int> decimation{0};
    std::atomic<int> enabled{0};

    OscClient client;

    // The gesture and ramp threads both build packets: one buffer, one at a
    // time.
    std::mutex packetLock;
    OscBundleWriter writer;

    JUCE_DECLARE_NON_COPYABLE (OscOutputPort)
};

} // namespace vimo
