#pragma once

#include "engine/DocumentListener.h"
#include "engine/GestureProcessor.h"
#include "engine/OscBundleWriter.h"
#include "engine/OscClient.h"
#include "engine/OscOutputListener.h"
#include "engine/OutputPort.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vimo
{

// Sends the values of every gesture mapped to OSC as one float32 in an
// immediate bundle, one datagram per value, to the document's host and port.
//
// Its rules on the shared value path: OSC configurations only; a linked pose
// always silences its twin; values in -1..1; decimation per gesture; the
// gesture's path is read from the document with the value.
//
// Lock order: configuration lock, then the ramp lock, then the value lock,
// then the packet lock and the client lock; the document lock is taken alone
// (see OutputPort).
class OscOutputPort : public DocumentListener, public GestureProcessor, public OutputPort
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

    // "Gesture Handler" thread; the shared value path (OutputPort), then the
    // value, packet and client locks.
    void processGesture (GestureId id, double x) override { handleGestureValue (id, x); }
    void gestureStopped (GestureId id) override { handleGestureStopped (id); }

    // Any thread, no lock; the client's own calls say what they take.
    const OscClient& getClient() const noexcept { return client; }

protected:
    // Ramp-timer thread, or the caller of startRamp; reads the path under the
    // document lock, then takes the value, packet and client locks.
    void sendRampValue (bool force, const GestureConfig& config, double value) override;

    bool isPortOutput (const GestureConfig& config) const noexcept override { return config.isOscOutput(); }
    bool silencesTwin (const GestureConfig& config, const GestureConfig&) const noexcept override
    {
        return config.isOscChannel();
    }
    double getRestTarget (const GestureConfig& config) const noexcept override;
    void attackStarted() override { lastSendTime.fill (0); }
    void readDocument (const VimoDocument& document, LiveValue& live) override;
    void sendLiveValue (const LiveValue& live) override;

private:
    // A live value brings the path read with it; for the others (null) it
    // is read from the document once the value is known to go out.
    void sendValue (bool force, GestureId id, double value, const juce::String* path);
    // False while the port is off or has no usable host and port; see OscClient::connect.
    bool connectClient (std::int64_t time);
    void tellListeners (GestureId id, double value);

    juce::CriticalSection listenersLock;
    juce::Array<OscOutputListener*> listeners;

    // Under the value lock.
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
