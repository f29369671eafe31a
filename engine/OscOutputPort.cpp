/*
 * Sends gesture values as OSC messages, with each gesture using its own path. Live values bring
 * the path read from the document earlier, while ramp values and resets have sendValue look it up.
 * sendValue connects on demand, applies decimation per gesture, tells the listeners and then sends
 * unless the value repeats the last one. Document changes set the host, decimation and enabled
 * flag, which gesture and ramp threads read as they send.
 */
#include "engine/OscOutputPort.h"

#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"

#include <algorithm>
#include <iostream>

namespace vimo
{

namespace
{
bool withinDecimation (std::int64_t now, std::int64_t last, int decimationMs) noexcept
{
    // A decimation of 0 holds nothing back.
    return (std::uint64_t) (now - last) < (std::uint64_t)decimationMs;
}

void writeAlertToStandardError (const juce::String& title, const juce::String& message)
{
    std::cerr << title << ": " << message << std::endl;
}
} // namespace

OscOutputPort::OscOutputPort() : OutputPort (-1.0, 1.0, GestureConfig::bipolar, Values::continuous)
{
    // Set before the document and the threads can cause a first connect, which may already need to
    // report a failure.
    client.setAlertHandler (writeAlertToStandardError);

    if (auto* document = AccessPoints::getDocument())
        document->addDocumentListener (this);
    start();
}

OscOutputPort::~OscOutputPort()
{
    stop();
    // Follows stop, so the socket closes after the sending threads are told to end; port 0 makes
    // any later connect return false.
    client.configure ({}, 0);
    if (auto* document = AccessPoints::getDocument())
        document->removeDocumentListener (this);
}

void OscOutputPort::addListener (OscOutputListener* listener)
{
    const juce::ScopedLock sl (listenersLock);
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void OscOutputPort::removeListener (OscOutputListener* listener)
{
    const juce::ScopedLock sl (listenersLock);
    listeners.removeFirstMatchingValue (listener);
}

void OscOutputPort::tellListeners (GestureId id, double value)
{
    const juce::ScopedLock sl (listenersLock);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->handleOscOutput (id, value);
}

void OscOutputPort::setHostAndPort (const juce::String& host, int port)
{
    client.configure (host, port);
    // A new destination allows one more report per gesture about an overlong path.
    for (auto& reported : pathTooLongReported)
        reported = false;
}

void OscOutputPort::documentChanged (VimoDocument* document)
{
    if (document == nullptr)
        return;
    setHostAndPort (document->getOscHostname(), document->getOscPortNumber());
    decimation = std::max (0, document->getOscDecimation());
    // Set after the host and decimation, so that sending is enabled with the new settings in
    // place.
    enabled = document->isOscEnabled() ? 1 : 0;
}

void OscOutputPort::documentClosing (VimoDocument*)
{
    // Cleared first, so new values are turned away before the host is removed.
    enabled = 0;
    decimation = 0;
    setHostAndPort ({}, 0);
}

void OscOutputPort::activeGesturesChanged (VimoDocument* document, const GestureConfigMap& active)
{
    const std::unique_lock<std::shared_mutex> sl (configLock);

    for (const auto& [id, old] : activeConfigs)
    {
        const auto found = active.find (id);
        if (found == active.end())
        {
            const GestureConfig current = document != nullptr ? document->getGestureConfig (id) : GestureConfig();
            if (current.isOscOutput())
            {
                // Still mapped to OSC in the document, so it moves to its rest value instead of
                // being zeroed.
                goToRest (false, current);
                continue;
            }
        }

        // A gesture that stays on OSC is zeroed too and then goes to rest below; one that now has
        // an output of another type is left alone.
        if (old.isOscOutput() && (found == active.end() || ! found->second.hasOutput() || found->second.isOscOutput()))
        {
            sendValue (true, id, 0.0, nullptr);
            // sendValue returns before telling anyone when the port is disabled or not connected,
            // so listeners are told here in any case.
            tellListeners (id, 0.0);
        }
    }

    for (const auto& entry : active)
        if (entry.second.isOscOutput())
            goToRest (false, entry.second);

    activeConfigs = active;
}

double OscOutputPort::getRestTarget (const GestureConfig& config) const noexcept
{
    // A rest of 50 gives 0.5; anything below -100 is held at -1.
    return config.rest <= -100 ? -1.0 : config.rest / 100.0;
}

void OscOutputPort::readDocument (const VimoDocument& document, LiveValue& live)
{
    // Copied here so that sendValue need not open the document for each live value.
    live.address = document.getOscPath (live.id);
}

void OscOutputPort::sendLiveValue (const LiveValue& live)
{
    sendValue (false, live.id, live.value, &live.address);
}

void OscOutputPort::sendRampValue (bool force, const GestureConfig& config, double value)
{
    sendValue (force, config.getGestureId(), value, nullptr);
}

bool OscOutputPort::connectClient (std::int64_t time)
{
    // The flag is tested first, so a disabled port starts no lookup and opens no socket.
    return enabled.load (std::memory_order_relaxed) != 0 && client.connect (time);
}

void OscOutputPort::sendValue (bool force, GestureId id, double value, const juce::String* livePath)
{
    const int s = getGestureSlot (id);
    const auto time = now();
    if (s < 0 || ! connectClient (time))
        return;

    value = clampFinite (value, -1.0, 1.0);
    const auto slot = (size_t)s;
    bool repeated;
    {
        const std::unique_lock<std::shared_mutex> sl (valueLock);
        // A value dropped here is neither recorded nor told to listeners. Force skips only this
        // test, not the repeat check below.
        if (! force && withinDecimation (time, lastSendTime[slot], decimation.load (std::memory_order_relaxed)))
            return;
        lastSendTime[slot] = time;
        // Compared before being overwritten. A repeat has already restarted the decimation window
        // and still reaches the listeners.
        repeated = lastSentValue[slot] == value;
        lastSentValue[slot] = value;
    }

    tellListeners (id, value);
    if (repeated)
        return;

    juce::String readPath;
    if (livePath == nullptr)
    {
        // Without a document the path stays empty and the value is not sent.
        const ScopedDocumentReader document;
        if (document)
            readPath = document->getOscPath (id);
    }
    const juce::String& path = livePath != nullptr ? *livePath : readPath;
    if (path.isEmpty())
        return;

    const auto* address = path.toRawUTF8();
    const auto length = path.getNumBytesAsUTF8();
    if (length > OscBundleWriter::maxAddressLength)
    {
        // exchange returns the previous flag, so of several threads only the first prints.
        if (! pathTooLongReported[slot].exchange (true))
            std::cerr << "OSC path of " << getGestureName (id) << " is " << (int)length << " bytes long, more than the "
                      << (int)OscBundleWriter::maxAddressLength << " a packet can carry; its values are not sent"
                      << std::endl;
        return;
    }

    // Held across build and send, because the writer has a single buffer that another thread's
    // packet would overwrite.
    const std::lock_guard<std::mutex> lock (packetLock);
    if (writer.build (address, length, (float)value))
        client.send (writer.data(), writer.size());
}

} // namespace vimo
