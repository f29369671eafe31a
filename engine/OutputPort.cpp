#include "engine/OutputPort.h"

#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace vimo
{

OutputPort::OutputPort (double lower, double upper, int mode, Values v)
    : DataOutputProcessor (lower, upper), mapMode (mode), values (v)
{
    forgetLastValues();
}

void OutputPort::forgetLastValues() noexcept
{
    lastMappedValue.fill (unsetValue);
    lastSentValue.fill (unsetValue);
}

void OutputPort::readDocument (const VimoDocument&, LiveValue&) {}

double OutputPort::toPortRange (double value) const noexcept
{
    return clampFinite (value, getLowerLimit(), getUpperLimit());
}

void OutputPort::handleGestureValue (GestureId id, double x)
{
    if (getGestureType (id) == gesturePresence && x == 0.0)
    {
        // The hand was lost: every output of that hand decays to its rest.
        const std::shared_lock<std::shared_mutex> sl (configLock);
        for (const auto& entry : activeConfigs)
            if ((GestureId)entry.second.hand == getGestureHand (id))
                goToRest (true, entry.second);
        return;
    }

    LiveValue live;
    if (! findConfiguration (id, live) || ! isPortOutput (live.config))
        return;
    const int s = getGestureSlot (live.id);
    if (s < 0)
        return;
    const auto slot = (size_t)s;
    const auto& config = live.config;

    const auto time = now();
    double mapped, previous;
    {
        const std::unique_lock<std::shared_mutex> sl (valueLock);
        if (attackStartTime[slot] == 0)
        {
            attackStartMappedValue[slot] = lastMappedValue[slot];
            attackStartSentValue[slot] =
                lastSentValue[slot] == unsetValue ? unsetValue : lastSentValue[slot] / getUpperLimit();
            attackStartTime[slot] = time;
            // Any gesture's attack makes every gesture's next value go out
            // unsmoothed and undecimated.
            forgetLastValues();
            attackStarted();
        }
        auto elapsed = (std::uint64_t) (time - attackStartTime[slot]);

        // With nothing sent before the attack there is no "last" value to
        // rise from: go straight to the mapped value.
        if (config.rest == GestureConfig::markerStartOrLast && attackStartSentValue[slot] == unsetValue)
            elapsed = std::numeric_limits<std::uint64_t>::max();

        mapped = config.mapValue (mapMode, elapsed, x, attackStartMappedValue[slot], attackStartSentValue[slot]);
        lastMappedValue[slot] = mapped;
        previous = lastSentValue[slot];
    }

    // A live value ends a decay in progress.
    cancelRamp (live.id);

    double v = toPortRange (mapped * getUpperLimit());
    if (values == Values::whole)
        v = std::trunc (v);

    {
        // The one read of the document for this value, left before sending.
        const ScopedDocumentReader document;
        if (document)
        {
            if (previous != unsetValue)
            {
                v = toPortRange (document->smoothValue (v, previous));
                if (values == Values::whole)
                    v = std::round (v);
            }
            readDocument (*document.get(), live);
        }
    }

    live.value = v;
    sendLiveValue (live);
}

bool OutputPort::findConfiguration (GestureId id, LiveValue& live)
{
    const GestureId linked = getLinkedGesture (id);
    bool stopTwin = false;
    {
        const std::shared_lock<std::shared_mutex> sl (configLock);
        const auto found = activeConfigs.find (id);
        if (found == activeConfigs.end())
            return false;
        live.id = id;
        live.config = found->second;

        const auto twin = activeConfigs.find (linked);
        if (twin == activeConfigs.end())
            return true; // used as it is, enabled or not

        if (! live.config.enabled)
        {
            // A pose without a mapping of its own drives the other pose's output.
            if (! twin->second.enabled)
                return false;
            live.id = linked;
            live.config = twin->second;
            return true;
        }
        stopTwin = live.config.linked == 1 && silencesTwin (live.config, twin->second);
    }

    // The queue calls every port's gestureStopped on this thread, which takes
    // the configuration lock again: ask with it released.
    if (stopTwin)
        if (auto* queue = AccessPoints::getGestureQueue())
            queue->stopGesture (linked);
    return true;
}

void OutputPort::handleGestureStopped (GestureId id)
{
    const std::shared_lock<std::shared_mutex> sl (configLock);
    const auto found = activeConfigs.find (id);
    if (found != activeConfigs.end() && isPortOutput (found->second) && ! isRamping (id))
        goToRest (true, found->second);
}

void OutputPort::goToRest (bool withDecay, const GestureConfig& config)
{
    if (! isPortOutput (config))
        return;
    const int s = getGestureSlot (config.getGestureId());
    if (s < 0)
        return;
    const auto slot = (size_t)s;

    if (config.rest <= 100 && ! config.latch)
    {
        const double target = getRestTarget (config);
        if (withDecay)
        {
            double last;
            {
                const std::shared_lock<std::shared_mutex> sl (valueLock);
                last = lastSentValue[slot];
            }
            const auto time = now();
            startRamp ({config, last, time, target, time + (std::int64_t)config.decay});
        }
        else
        {
            // Sent when the active set changes: decimation must not swallow it.
            sendRampValue (true, config, target);
        }
    }

    const std::unique_lock<std::shared_mutex> sl (valueLock);
    attackStartTime[slot] = 0;
}

} // namespace vimo
