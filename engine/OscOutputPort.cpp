#include "engine/OscOutputPort.h"

#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"

#include <algorithm>
#include <iostream>

namespace vimo
{

namespace
{
bool withinDecimation (std::int64_t now, std::int64_t last, int decimationMs) noexcept
{
    return (std::uint64_t) (now - last) < (std::uint64_t)decimationMs;
}

void writeAlertToStandardError (const juce::String& title, const juce::String& message)
{
    std::cerr << title << ": " << message << std::endl;
}
} // namespace

OscOutputPort::OscOutputPort() : DataOutputProcessor (-1.0, 1.0)
{
    lastMappedValue.fill (unsetValue);
    lastSentValue.fill (unsetValue);
    client.setAlertHandler (writeAlertToStandardError);

    if (auto* document = AccessPoints::getDocument())
        document->addDocumentListener (this);
    start();
}

OscOutputPort::~OscOutputPort()
{
    stop();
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
    for (auto& reported : pathTooLongReported)
        reported = false;
}

void OscOutputPort::documentChanged (VimoDocument* document)
{
    if (document == nullptr)
        return;
    setHostAndPort (document->getOscHostname(), document->getOscPortNumber());
    decimation = std::max (0, document->getOscDecimation());
    enabled = document->isOscEnabled() ? 1 : 0;
}

void OscOutputPort::documentClosing (VimoDocument*)
{
    enabled = 0;
    decimation = 0;
    setHostAndPort ({}, 0);
}

void OscOutputPort::activeGesturesChanged (VimoDocument* document, const GestureConfigMap& active)
{
    const juce::ScopedWriteLock sl (configLock);

    for (const auto& [id, old] : activeConfigs)
    {
        const auto found = active.find (id);
        if (found == active.end())
        {
            const GestureConfig current = document != nullptr ? document->getGestureConfig (id) : GestureConfig();
            if (current.isOscOutput())
            {
                goToRest (false, current);
                continue;
            }
        }

        if (old.isOscOutput() && (found == active.end() || ! found->second.hasOutput() || found->second.isOscOutput()))
        {
            sendValue (true, id, 0.0);
            tellListeners (id, 0.0);
        }
    }

    for (const auto& entry : active)
        if (entry.second.isOscOutput())
            goToRest (false, entry.second);

    activeConfigs = active;
}

void OscOutputPort::processGesture (GestureId id, double x)
{
    if (getGestureType (id) == gesturePresence && x == 0.0)
    {
        const juce::ScopedReadLock sl (configLock);
        for (const auto& entry : activeConfigs)
            if ((GestureId)entry.second.hand == getGestureHand (id))
                goToRest (true, entry.second);
        return;
    }

    GestureConfig config;
    GestureId useId = id;
    {
        const juce::ScopedReadLock sl (configLock);
        const auto found = activeConfigs.find (id);
        if (found == activeConfigs.end())
            return;
        config = found->second;

        const GestureId linked = getLinkedGesture (id);
        const auto twin = activeConfigs.find (linked);
        if (twin != activeConfigs.end())
        {
            if (! config.enabled)
            {
                if (! twin->second.enabled)
                    return;
                config = twin->second;
                useId = linked;
            }
            else if (config.isOscChannel() && config.linked == 1)
            {
                if (auto* queue = AccessPoints::getGestureQueue())
                    queue->stopGesture (linked);
            }
        }
    }

    if (! config.isOscOutput())
        return;
    const int s = getGestureSlot (useId);
    if (s < 0)
        return;
    const auto slot = (size_t)s;

    // One fetch of the document for smoothing and the path.
    const ScopedDocumentReader document;

    const auto time = now();
    double mapped, previous;
    {
        const std::unique_lock<std::shared_mutex> sl (valueLock);
        if (attackStartTime[slot] == 0)
        {
            attackStartMappedValue[slot] = lastMappedValue[slot];
            attackStartSentValue[slot] = lastSentValue[slot];
            attackStartTime[slot] = time;
            lastMappedValue.fill (unsetValue);
            lastSentValue.fill (unsetValue);
            lastSendTime.fill (0);
        }
        auto elapsed = (std::uint64_t) (time - attackStartTime[slot]);

        // Nothing sent before this attack: no "last" value to rise from.
        if (config.rest == GestureConfig::markerStartOrLast && attackStartSentValue[slot] == unsetValue)
            elapsed = std::numeric_limits<std::uint64_t>::max();

        mapped = config.mapValue (GestureConfig::bipolar, elapsed, x, attackStartMappedValue[slot],
                                  attackStartSentValue[slot]);
        lastMappedValue[slot] = mapped;
        previous = lastSentValue[slot];
    }

    cancelRamp (useId);

    double v = clampFinite (mapped, -1.0, 1.0);
    if (previous != unsetValue && document)
        v = clampFinite (document->smoothValue (v, previous), -1.0, 1.0);

    sendValue (false, useId, v);
}

void OscOutputPort::gestureStopped (GestureId id)
{
    const juce::ScopedReadLock sl (configLock);
    const auto found = activeConfigs.find (id);
    if (found != activeConfigs.end() && found->second.isOscOutput() && ! isRamping (id))
        goToRest (true, found->second);
}

void OscOutputPort::goToRest (bool withDecay, const GestureConfig& config)
{
    if (! config.isOscOutput())
        return;
    const GestureId id = config.getGestureId();
    const int s = getGestureSlot (id);
    if (s < 0)
        return;

    if (config.rest <= 100 && ! config.latch)
    {
        const double target = config.rest <= -100 ? -1.0 : config.rest / 100.0;
        if (withDecay)
        {
            double last;
            {
                const std::shared_lock<std::shared_mutex> sl (valueLock);
                last = lastSentValue[(size_t)s];
            }
            const auto time = now();
            startRamp ({config, last, time, target, time + (std::int64_t)config.decay});
        }
        else
        {
            // Sent when the active set changes: decimation must not swallow it.
            sendValue (true, id, target);
        }
    }

    const std::unique_lock<std::shared_mutex> sl (valueLock);
    attackStartTime[(size_t)s] = 0;
}

void OscOutputPort::sendRampValue (bool force, const GestureConfig& config, double value)
{
    sendValue (force, config.getGestureId(), value);
}

void OscOutputPort::sendValue (bool force, GestureId id, double value)
{
    const int s = getGestureSlot (id);
    if (s < 0 || enabled.load (std::memory_order_relaxed) == 0)
        return;
    const auto time = now();
    if (! client.connect (time))
        return;

    value = clampFinite (value, -1.0, 1.0);
    const auto slot = (size_t)s;
    bool repeated;
    {
        const std::unique_lock<std::shared_mutex> sl (valueLock);
        if (! force && withinDecimation (time, lastSendTime[slot], decimation.load (std::memory_order_relaxed)))
            return;
        lastSendTime[slot] = time;
        repeated = lastSentValue[slot] == value;
        lastSentValue[slot] = value;
    }

    tellListeners (id, value);
    if (repeated)
        return;

    juce::String path;
    {
        const ScopedDocumentReader document;
        if (document)
            path = document->getOscPath (id);
    }
    if (path.isEmpty())
        return;

    const auto* address = path.toRawUTF8();
    const auto length = path.getNumBytesAsUTF8();
    if (length > OscBundleWriter::maxAddressLength)
    {
        if (! pathTooLongReported[slot].exchange (true))
            std::cerr << "OSC path of " << getGestureName (id) << " is " << (int)length << " bytes long, more than the "
                      << (int)OscBundleWriter::maxAddressLength << " a packet can carry; its values are not sent"
                      << std::endl;
        return;
    }

    const std::lock_guard<std::mutex> lock (packetLock);
    if (writer.build (address, length, (float)value))
        client.send (writer.data(), writer.size());
}

} // namespace vimo
