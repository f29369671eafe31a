/*
 * Live and ramp values take one route to the devices: sendValue picks controllers by resolution,
 * then sendMidi applies decimation, tells the listeners and sends only what differs from the last
 * message. The state for this is kept per channel and controller, so two gestures on the same
 * controller share one decimation window and one last value. When the active gestures change,
 * controllers given up are forced to zero, or the wheel to its centre, before the current gestures
 * go to rest. The document supplies the output name and the decimation.
 */
#include "engine/MidiOutputPort.h"

#include "engine/AccessPoints.h"
#include "engine/JuceMidiDeviceSystem.h"
#include "engine/VimoDocument.h"

#include <algorithm>
#include <cmath>

namespace vimo
{

namespace
{
constexpr double fullScale = 16383.0;

std::unique_ptr<MidiDeviceSystem> orFramework (std::unique_ptr<MidiDeviceSystem> system)
{
    if (system != nullptr)
        return system;
    return std::make_unique<JuceMidiDeviceSystem>();
}

int controllerIndex (std::uint32_t channel, int controller) noexcept
{
    // Channel 1 starts at 0 and channel 2 at 130, so controller 7 on channel 2 is 137. The highest
    // index, channel 16 with channel pressure, is 15 * 130 + 129 = 2079, the last array element.
    // The caller must have checked both ranges.
    return (int)(channel - 1) * MidiOutputPort::controllersPerChannel + controller;
}

bool sameMidiOutput (const GestureConfig& a, const GestureConfig& b) noexcept
{
    // A changed resolution counts as another output even when the controllers stay the same.
    return a.channel == b.channel && a.midicc == b.midicc && a.midicc2 == b.midicc2 && a.resolution == b.resolution;
}

// Differences compared unsigned, as wrapped clock values would be.
bool withinDecimation (std::int64_t now, std::int64_t last, int decimationMs) noexcept
{
    // With a decimation of 0 nothing is held back. If the clock went backwards, the negative
    // difference becomes a huge unsigned number and the value passes.
    return (std::uint64_t) (now - last) < (std::uint64_t)decimationMs;
}
} // namespace

MidiOutputPort::MidiOutputPort (const juce::String& virtualOutputName, std::unique_ptr<MidiDeviceSystem> system)
    : OutputPort (-fullScale, fullScale, GestureConfig::unipolar, Values::whole),
      devices (virtualOutputName, orFramework (std::move (system)))
{
    // The arrays start as zeros, which would make a first controller value of 0 look like a
    // repeat; this marks each entry as unknown before the document can cause output.
    resetValues();
    if (auto* document = AccessPoints::getDocument())
        document->addDocumentListener (this);
}

MidiOutputPort::~MidiOutputPort()
{
    if (auto* document = AccessPoints::getDocument())
        document->removeDocumentListener (this);
    stop();
}

void MidiOutputPort::start()
{
    devices.start();
    DataOutputProcessor::start();
}

void MidiOutputPort::stop()
{
    // The reverse of the order in start: the value side ends before the devices it sends to.
    DataOutputProcessor::stop();
    devices.stop();
}

void MidiOutputPort::addListener (MidiOutputListener* listener)
{
    const juce::ScopedLock sl (listenersLock);
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void MidiOutputPort::removeListener (MidiOutputListener* listener)
{
    // The lock is held during callbacks too, so removal from another thread waits for a running
    // callback, and the listener can be destroyed afterwards.
    const juce::ScopedLock sl (listenersLock);
    listeners.removeFirstMatchingValue (listener);
}

void MidiOutputPort::tellListeners (GestureId id, int kind, int value)
{
    const juce::ScopedLock sl (listenersLock);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->handleMidiOutput (id, kind, value);
}

void MidiOutputPort::resetValues()
{
    forgetLastValues();
    attackStarted();
}

void MidiOutputPort::documentChanged (VimoDocument* document)
{
    if (document == nullptr)
        return;
    devices.setOutputName (document->getMidiOutputName());
    // A negative setting would turn into a huge unsigned limit in withinDecimation and hold back
    // nearly everything.
    decimation = std::max (0, document->getMidiDecimation());
}

void MidiOutputPort::documentClosing (VimoDocument*)
{
    devices.setOutputName ({});
}

// With this gesture on channel 1, controller 7, a twin on controller 8 is silenced and one on
// controller 7 is not. The second controller and the resolution play no part.
bool MidiOutputPort::silencesTwin (const GestureConfig& config, const GestureConfig& twin) const noexcept
{
    // A twin on the same channel and controller is this output already.
    return config.isMidiChannel() &&
           (! twin.isMidiOutput() || twin.channel != config.channel || twin.midicc != config.midicc);
}

double MidiOutputPort::getRestTarget (const GestureConfig& config) const noexcept
{
    // Rounds halves upwards: a rest of 50 gives 8191.5 and becomes 8192, while -50 gives -8191.
    return std::floor (config.rest * fullScale / 100.0 + 0.5);
}

void MidiOutputPort::attackStarted()
{
    lastSendTime.fill (0);
    // No message value equals -1, so the next value for each controller is sent even if it matches
    // the one before the attack.
    lastControllerValue.fill (-1);
}

void MidiOutputPort::sendLiveValue (const LiveValue& live)
{
    const auto& c = live.config;
    sendValue (false, live.id, c.resolution, c.channel, c.midicc, c.midicc2, (int)live.value);
}

void MidiOutputPort::sendRampValue (bool force, const GestureConfig& config, double value)
{
    // Bounded before the conversion, because turning a NaN or an out-of-range double into an int
    // is undefined.
    const int v = (int)std::round (clampFinite (value, -fullScale, fullScale));
    sendValue (force, config.getGestureId(), config.resolution, config.channel, config.midicc, config.midicc2, v);
}

void MidiOutputPort::sendValue (bool force, GestureId id, int resolution, std::uint32_t channel, int c1, int c2,
                                int value)
{
    value = juce::jlimit (-16383, 16383, value);
    const int s = getGestureSlot (id);
    // Keeps the full signed value for the gesture, even if sendMidi then drops it for decimation.
    // The lock must be released on return, since sendMidi takes the same non-recursive mutex.
    auto record = [this, s] (int v)
    {
        if (s < 0)
            return;
        const std::unique_lock<std::shared_mutex> sl (valueLock);
        lastSentValue[(size_t)s] = (double)v;
    };

    switch (resolution)
    {
        case 0:
            value = std::max (value, 0);
            record (value);
            sendMidi (force, id, channel, c1, -1, value, false);
            break;
        case 1:
            value = std::max (value, 0);
            record (value);
            sendMidi (force, id, channel, c1, c2, value, false);
            break;
        case 2:
            record (value);
            if (value < 0)
            {
                sendMidi (force, id, channel, c2, -1, -value, true);
            }
            else if (value > 0)
            {
                sendMidi (force, id, channel, c1, -1, value, false);
            }
            else
            {
                // Zero belongs to both halves of the dual pair, so both controllers are cleared;
                // otherwise the half used last would keep its magnitude.
                sendMidi (force, id, channel, c2, -1, 0, true);
                sendMidi (force, id, channel, c1, -1, 0, false);
            }
            break;
        default:
            break;
    }
}

void MidiOutputPort::sendMidi (bool force, GestureId id, std::uint32_t channel, int c1, int c2, int v, bool negative)
{
    // Guards the array indices below. A missing second controller of a dual pair arrives here as
    // c1 = -1 and ends here.
    if (channel < 1 || channel > 16 || c1 < 0 || c1 > 129)
        return;
    const int midiChannel = (int)channel;
    const int i1 = controllerIndex (channel, c1);
    const bool pair = c2 >= 0 && c2 <= 127;
    const int i2 = pair ? controllerIndex (channel, c2) : -1;

    // Held through the listener calls and the send, so that messages leave in the same order as
    // the stored values change.
    const std::unique_lock<std::shared_mutex> sl (valueLock);

    const auto time = now();
    if (! force)
    {
        const int d = decimation.load (std::memory_order_relaxed);
        // If either half of a pair is still within its window, both are dropped, so a receiver
        // does not get half of a new value.
        if (withinDecimation (time, lastSendTime[(size_t)i1], d) ||
            (pair && withinDecimation (time, lastSendTime[(size_t)i2], d)))
            return;
    }
    // Stamped before the repeat checks, so a repeated value also restarts the window.
    lastSendTime[(size_t)i1] = time;
    if (pair)
        lastSendTime[(size_t)i2] = time;

    if (c1 == GestureConfig::pitchWheelController)
    {
        tellListeners (id, MidiOutputListener::fourteenBit, v);
        if (lastControllerValue[(size_t)i1] == v)
            return;
        // The wheel stores its whole 14-bit value in one entry, unlike controllers, which store
        // seven bits each.
        lastControllerValue[(size_t)i1] = v;
        devices.sendToOutputs (juce::MidiMessage::pitchWheel (midiChannel, v));
        return;
    }

    if (c1 == GestureConfig::channelPressureController)
    {
        const int p = (v >> 7) & 0x7F;
        tellListeners (id, MidiOutputListener::sevenBit, p);
        if (lastControllerValue[(size_t)i1] == p)
            return;
        lastControllerValue[(size_t)i1] = p;
        devices.sendToOutputs (juce::MidiMessage::channelPressureChange (midiChannel, p));
        return;
    }

    // Splits the 14-bit value: 8193 gives 64 and 1. A single controller sends only the upper part,
    // so 8192 to 8319 all go out as 64.
    const int msb = (v >> 7) & 0x7F;
    const int lsb = v & 0x7F;
    if (pair)
        tellListeners (id, MidiOutputListener::fourteenBit, v);
    else
        tellListeners (id, negative ? MidiOutputListener::negativeSevenBit : MidiOutputListener::sevenBit, msb);

    // A pair is skipped only if both halves are unchanged. Going from 8192 to 8193 changes just
    // the lower half, yet both are sent.
    if (msb == lastControllerValue[(size_t)i1] && (! pair || lsb == lastControllerValue[(size_t)i2]))
        return;

    if (pair)
    {
        // Least significant first, so a receiver latching on the most
        // significant byte sees a consistent pair.
        lastControllerValue[(size_t)i2] = lsb;
        devices.sendToOutputs (juce::MidiMessage::controllerEvent (midiChannel, c2, lsb));
    }
    lastControllerValue[(size_t)i1] = msb;
    devices.sendToOutputs (juce::MidiMessage::controllerEvent (midiChannel, c1, msb));
}

void MidiOutputPort::activeGesturesChanged (VimoDocument* document, const GestureConfigMap& active)
{
    const std::unique_lock<std::shared_mutex> sl (configLock);

    for (const auto& [id, old] : activeConfigs)
    {
        const auto found = active.find (id);
        bool resetOld = false;

        if (found == active.end())
        {
            const GestureConfig current = document != nullptr ? document->getGestureConfig (id) : GestureConfig();
            if (current.isMidiOutput())
            {
                // Still mapped to MIDI but no longer active: it moves to its rest value instead of
                // being cut to zero.
                goToRest (false, current);
                continue;
            }
            resetOld = old.isMidiOutput();
        }
        else
        {
            const auto& now = found->second;
            // Resets when the gesture lost its output or moved to another MIDI mapping, as from
            // controller 7 to 11. A gesture that now has an output of another type is left alone.
            resetOld = old.isMidiOutput() && ! (now.hasOutput() && ! now.isMidiOutput()) && ! sameMidiOutput (old, now);
        }

        if (! resetOld)
            continue;

        int kind;
        if (old.midicc == GestureConfig::pitchWheelController)
        {
            // Forced past decimation, as no later value would bring the abandoned wheel back.
            sendValue (true, id, old.resolution, old.channel, old.midicc, -1, 8192); // the wheel's centre
            kind = MidiOutputListener::fourteenBit;
        }
        else
        {
            sendValue (true, id, old.resolution, old.channel, old.midicc, old.midicc2, 0);
            kind = old.resolution == 1 && old.midicc2 != -1 ? MidiOutputListener::fourteenBit
                                                            : MidiOutputListener::sevenBit;
        }
        tellListeners (id, kind, 0);
    }

    for (const auto& entry : active)
        if (entry.second.isMidiOutput())
            goToRest (false, entry.second);

    // Stored last, because the loop above needs the previous mappings.
    activeConfigs = active;
}

} // namespace vimo
