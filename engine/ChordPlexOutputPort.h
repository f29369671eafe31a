#pragma once

#include "engine/ChordPlexNetwork.h"
#include "engine/ChordPlexOutputListener.h"
#include "engine/DocumentListener.h"
#include "engine/GestureProcessor.h"
#include "engine/OutputPort.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <shared_mutex>

namespace vimo
{

// Publishes the 40 gestures on the ChordPlex network, one output with one
// controller "Data" each, and sends every value of a gesture mapped to
// ChordPlex as a 16-bit controller value. Assignments and destinations that
// the network sets are kept in the document and put back from it.
//
// Without a stack (none could be made) the port stays inert: values go
// nowhere and the application runs as before.
class ChordPlexOutputPort : public GestureProcessor
{
public:
    // The port's rules on the shared value path: ChordPlex configurations
    // only; a linked ChordPlex pose silences its twin; whole numbers in
    // 0..65535; a value counts as sent only when the stack took it or has
    // nowhere to send it, so a refused one goes out with the next value.
    //
    // Lock order: configuration lock, then the ramp lock, then the value
    // lock, then the stack's API lock (inside the network's calls). The
    // listeners lock is taken alone, for reading while listeners are called.
    // The application's document lock is never held across a send: the
    // shared path leaves it before sending and the stack's notifications take
    // it only around the document's setters.
    class impl_t : public DocumentListener, public OutputPort, public ChordPlexNetwork::Events
    {
    public:
        // Message thread; registers with the current document, publishes on
        // the network, starts the ramp timer.
        explicit impl_t (std::unique_ptr<ChordPlexNetwork> network);
        // Message thread; stops the ramp timer, ends the stack, leaves the
        // current document.
        ~impl_t() override;

        // Message thread; takes the listeners lock exclusively.
        void addListener (ChordPlexOutputListener* listener);
        void removeListener (ChordPlexOutputListener* listener);

        // Any thread; atomic.
        void setSendEnabled (bool enabled) noexcept { sendEnabled.store (enabled ? 1 : 0); }
        bool isSendEnabled() const noexcept { return sendEnabled.load() != 0; }
        // Any thread; takes the stack's API lock.
        bool isLearning();
        // Any thread, no lock.
        bool hasNetwork() const noexcept { return network != nullptr; }

        // "Gesture Handler" thread; the shared value path, then the stack.
        void processGesture (GestureId id, double x);
        void gestureStopped (GestureId id) { handleGestureStopped (id); }

        // Message thread; the configuration lock exclusively, then the stack.
        void activeGesturesChanged (VimoDocument* document, const GestureConfigMap& active) override;
        // Message thread; copies what the document holds, then with no
        // document lock held puts it into the stack.
        void documentChanged (VimoDocument* document) override;
        // Message thread; takes the stack's API lock for every output.
        void documentClosing (VimoDocument* document) override;

        // Stack thread, the stack's API lock held; take the application's
        // document lock for reading around the document's setters.
        void assignmentChanged (GestureId id, const ChordPlexAssignment& assignment) override;
        void learnChanged (GestureId id, bool learning) override;
        void destinationChanged (GestureId id, const ChordPlexDestination& destination, int operation) override;

    protected:
        // Ramp-timer thread, or the caller of startRamp; the value lock, then the stack.
        void sendRampValue (bool force, const GestureConfig& config, double value) override;

        bool isPortOutput (const GestureConfig& config) const noexcept override { return config.isChordPlexOutput(); }
        bool silencesTwin (const GestureConfig& config, const GestureConfig&) const noexcept override
        {
            return config.isChordPlexChannel();
        }
        double getRestTarget (const GestureConfig& config) const noexcept override;
        void sendLiveValue (const LiveValue& live) override;

    private:
        // Any sending thread; no port lock held on entry. True when the stack
        // took the value.
        bool sendValue (GestureId id, double value);
        void tellListeners (GestureId id, unsigned value);

        std::atomic<int> sendEnabled{1};

        std::shared_mutex listenersLock;
        juce::Array<ChordPlexOutputListener*> listeners;

        std::unique_ptr<ChordPlexNetwork> network;

        JUCE_DECLARE_NON_COPYABLE (impl_t)
    };

    // Message thread. Without a factory the port runs on the stack and the
    // network manager of this machine; a factory that gives null leaves the
    // port inert.
    ChordPlexOutputPort();
    explicit ChordPlexOutputPort (const ChordPlexNetwork::Factory& factory);
    // Message thread, after the "Gesture Handler" thread has stopped and while
    // the document still exists.
    ~ChordPlexOutputPort() override;

    // "Gesture Handler" thread.
    void processGesture (GestureId id, double x) override { impl->processGesture (id, x); }
    void gestureStopped (GestureId id) override { impl->gestureStopped (id); }

    // Message thread; the listeners lock. Null and a listener already there are ignored.
    void addListener (ChordPlexOutputListener* listener) { impl->addListener (listener); }
    void removeListener (ChordPlexOutputListener* listener) { impl->removeListener (listener); }

    // Any thread.
    void setSendEnabled (bool enabled) noexcept { impl->setSendEnabled (enabled); }
    bool isSendEnabled() const noexcept { return impl->isSendEnabled(); }
    bool isLearning() { return impl->isLearning(); }

    // Tests step the ramps and the clock of the implementation object.
    impl_t& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<impl_t> impl;

    JUCE_DECLARE_NON_COPYABLE (ChordPlexOutputPort)
};

} // namespace vimo
