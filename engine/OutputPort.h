#pragma once

#include "engine/DataOutputProcessor.h"
#include "engine/DocumentListener.h"
#include "engine/GestureConfig.h"
#include "engine/GestureId.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <shared_mutex>

namespace vimo
{

class VimoDocument;

// The steps every output port runs for a gesture value, written once: the
// hand-lost return to rest, the twin lookup, the attack, mapping, cancelling
// a decay, scaling into the port's range and smoothing. What differs between
// ports (which configurations they output, which twin they silence, their
// rest value, their own tables, what they read of the document, how a value
// goes out) comes in through the hooks below.
//
// Lock order: configuration lock, then the ramp lock, then the value lock,
// then the port's own locks. The application's document lock (with the
// document's own lock inside it) is taken for reading on its own: while it is
// held nothing but the document is touched, so a thread holding it never
// waits for a port lock, and neither a ramp step nor a send holds it. A writer
// waiting for the document therefore only ever waits for readers that are
// about to leave.
class OutputPort : public DataOutputProcessor
{
public:
    // Whether a port's values are whole numbers (MIDI, ChordPlex) or not (OSC).
    enum class Values
    {
        whole,
        continuous
    };

    // One live value on its way out.
    struct LiveValue
    {
        GestureId id = 0;     // the id in use: the twin's when a disabled pose drives it
        GestureConfig config; // the configuration in use
        double value = 0.0;   // scaled and smoothed, inside the port's limits
        juce::String address; // what readDocument took of the document for the send
    };

    // The port's constructor. lowerLimit..upperLimit is the port's range; a
    // mapped 1.0 is upperLimit. mapMode is GestureConfig::unipolar or bipolar.
    OutputPort (double lowerLimit, double upperLimit, int mapMode, Values values);

    // "Gesture Handler" thread; the port's processGesture. Takes the
    // configuration lock shared, then (after stopping a linked twin through
    // the gesture queue, with no lock held) the value lock, the ramp lock and
    // the document lock in turn; sends through the hooks with none of them
    // held but what the port's own send takes.
    void handleGestureValue (GestureId id, double x);

    // "Gesture Handler" thread; the port's gestureStopped. Takes the
    // configuration lock shared, then the ramp and value locks.
    void handleGestureStopped (GestureId id);

protected:
    //==========================================================================
    // Hooks: the rules of one port.

    // Any thread, no lock. Whether the configuration is sent by this port.
    virtual bool isPortOutput (const GestureConfig& config) const noexcept = 0;

    // "Gesture Handler" thread, configuration lock held shared. An enabled
    // configuration linked to its twin: whether the twin's output must be
    // stopped so that only the current pose's output stays alive.
    virtual bool silencesTwin (const GestureConfig& config, const GestureConfig& twin) const noexcept = 0;

    // Any thread, no lock. The value a configuration with a rest value
    // (rest at most 100, latch off) returns to, in the port's range.
    virtual double getRestTarget (const GestureConfig& config) const noexcept = 0;

    // "Gesture Handler" thread, value lock held exclusively: an attack began
    // and the shared tables were forgotten; the port forgets its own.
    virtual void attackStarted() {}

    // "Gesture Handler" thread, the application's document lock held for
    // reading: take what the live value's send needs of the document, once
    // per value. Must take no lock but the document's own.
    virtual void readDocument (const VimoDocument& document, LiveValue& live);

    // "Gesture Handler" thread, no document lock: send a live value, not forced.
    virtual void sendLiveValue (const LiveValue& live) = 0;

    //==========================================================================
    // Steps the ports' own code uses.

    // Any thread that may send (message thread for a changed active set,
    // "Gesture Handler" thread otherwise). Does nothing unless the port
    // outputs the configuration; returns it to its rest value, along a ramp
    // when withDecay, forced otherwise; the next value starts a new attack.
    // Must not be called with the value lock held.
    void goToRest (bool withDecay, const GestureConfig& config);

    // The configuration lock guards activeConfigs; only activeGesturesChanged
    // writes them (message thread, held exclusively). Never held while the
    // gesture queue is asked to stop a twin, so never taken twice by one
    // thread: a plain shared mutex.
    std::shared_mutex configLock;
    GestureConfigMap activeConfigs;

    // Guards the per-slot tables below and the port's own value tables.
    // Never taken twice by one thread, so a plain shared mutex.
    std::shared_mutex valueLock;
    std::array<double, numGestureSlots> lastMappedValue{};
    std::array<double, numGestureSlots> lastSentValue{};
    std::array<std::int64_t, numGestureSlots> attackStartTime{};
    std::array<double, numGestureSlots> attackStartMappedValue{};
    std::array<double, numGestureSlots> attackStartSentValue{};

    // Value lock held exclusively (or before any value flows): every slot's
    // last mapped and last sent value become unset.
    void forgetLastValues() noexcept;

private:
    bool findConfiguration (GestureId id, LiveValue& live);
    double toPortRange (double value) const noexcept;

    const int mapMode;
    const Values values;

    JUCE_DECLARE_NON_COPYABLE (OutputPort)
};

} // namespace vimo
