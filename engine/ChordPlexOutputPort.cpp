#include "engine/ChordPlexOutputPort.h"

#include "engine/AccessPoints.h"
#include "engine/ChordPlexStackNetwork.h"
#include "engine/VimoDocument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace vimo
{

namespace
{
constexpr double fullScale = 65535.0;

std::unique_ptr<ChordPlexNetwork> makeNetwork (const ChordPlexNetwork::Factory& factory)
{
    return factory ? factory() : nullptr;
}
} // namespace

ChordPlexOutputPort::ChordPlexOutputPort()
    : ChordPlexOutputPort ([] { return std::make_unique<ChordPlexStackNetwork>(); })
{
}

ChordPlexOutputPort::ChordPlexOutputPort (const ChordPlexNetwork::Factory& factory)
    : impl (std::make_unique<impl_t> (makeNetwork (factory)))
{
}

ChordPlexOutputPort::~ChordPlexOutputPort() = default;

//==============================================================================
ChordPlexOutputPort::impl_t::impl_t (std::unique_ptr<ChordPlexNetwork> n)
    : OutputPort (0.0, fullScale, GestureConfig::unipolar, Values::whole), network (std::move (n))
{
    if (auto* document = AccessPoints::getDocument())
        document->addDocumentListener (this);

    // A stack that could not be made leaves the port inert, not the application down.
    if (network != nullptr && ! network->publish (*this))
        network.reset();

    start();
}

ChordPlexOutputPort::impl_t::~impl_t()
{
    stop();
    if (network != nullptr)
        network->shutdown();
    if (auto* document = AccessPoints::getDocument())
        document->removeDocumentListener (this);
}

void ChordPlexOutputPort::impl_t::addListener (ChordPlexOutputListener* listener)
{
    const std::unique_lock<std::shared_mutex> sl (listenersLock);
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ChordPlexOutputPort::impl_t::removeListener (ChordPlexOutputListener* listener)
{
    const std::unique_lock<std::shared_mutex> sl (listenersLock);
    listeners.removeFirstMatchingValue (listener);
}

void ChordPlexOutputPort::impl_t::tellListeners (GestureId id, unsigned value)
{
    // Shared: senders on three threads tell at once; a removal waits for them.
    const std::shared_lock<std::shared_mutex> sl (listenersLock);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->handleChordPlexOutput (id, value);
}

bool ChordPlexOutputPort::impl_t::isLearning()
{
    return network != nullptr && network->isLearning();
}

double ChordPlexOutputPort::impl_t::getRestTarget (const GestureConfig& config) const noexcept
{
    return config.rest > 0 ? config.rest / 100.0 * fullScale : 0.0;
}

void ChordPlexOutputPort::impl_t::processGesture (GestureId id, double x)
{
    // A value that is not a number says nothing about where the gesture is.
    if (std::isnan (x))
        return;
    handleGestureValue (id, x);
}

void ChordPlexOutputPort::impl_t::sendLiveValue (const LiveValue& live)
{
    sendValue (live.id, live.value);
}

void ChordPlexOutputPort::impl_t::sendRampValue (bool, const GestureConfig& config, double value)
{
    sendValue (config.getGestureId(), value);
}

bool ChordPlexOutputPort::impl_t::sendValue (GestureId id, double value)
{
    const int s = getGestureSlot (id);
    if (s < 0 || std::isnan (value) || sendEnabled.load() == 0)
        return false;
    const auto slot = (size_t)s;
    const double whole = std::trunc (clampFinite (value, 0.0, fullScale));
    {
        const std::shared_lock<std::shared_mutex> sl (valueLock);
        if (lastSentValue[slot] == whole)
            return false;
    }

    const std::uint32_t result = network != nullptr ? network->sendValue (id, (std::uint16_t)whole) : 1u;

    // A refused value stays unsent, so the next value or ramp step offers it
    // again: a held pose must reach the receiver.
    if (ChordPlexNetwork::countsAsSent (result))
    {
        const std::unique_lock<std::shared_mutex> sl (valueLock);
        lastSentValue[slot] = whole;
    }

    if (result != ChordPlexNetwork::sent)
        return false;
    tellListeners (id, (unsigned)whole);
    return true;
}

void ChordPlexOutputPort::impl_t::activeGesturesChanged (VimoDocument* document, const GestureConfigMap& active)
{
    const std::unique_lock<std::shared_mutex> sl (configLock);

    for (const auto& [id, old] : activeConfigs)
    {
        const auto found = active.find (id);
        const bool stillThere = found != active.end();
        if (old.isChordPlexOutput() && (! stillThere || ! found->second.isChordPlexOutput()) && network != nullptr)
            network->stopLearn();

        if (! stillThere)
        {
            if (document != nullptr)
                goToRest (false, document->getGestureConfig (id));
        }
        else if (old.isChordPlexOutput() && (! found->second.hasOutput() || found->second.isChordPlexOutput()))
        {
            sendValue (id, 0.0);
            tellListeners (id, 0);
        }
    }

    for (const auto& [id, config] : active)
    {
        if (! config.isChordPlexOutput())
            continue;
        goToRest (false, config);
        // One learn at a time: the lowest gesture the network has not set yet.
        if (document != nullptr && ! document->hasChordPlexAssignment (id))
        {
            if (network != nullptr)
                network->learn (id); // refused while a network learn runs: nothing to do
            break;
        }
    }

    activeConfigs = active;
}

void ChordPlexOutputPort::impl_t::documentChanged (VimoDocument* document)
{
    if (document == nullptr || network == nullptr)
        return;

    // Copied out first: the stack is never called with the document locked.
    std::vector<std::pair<GestureId, ChordPlexDestination>> destinations;
    std::vector<std::pair<GestureId, ChordPlexAssignment>> assignments;
    document->forEachChordPlexDestination ([&] (GestureId id, const ChordPlexDestination& d)
                                           { destinations.emplace_back (id, d); });
    document->forEachChordPlexAssignment ([&] (GestureId id, const ChordPlexAssignment& a)
                                          { assignments.emplace_back (id, a); });

    for (const auto& [id, destination] : destinations)
        if (network->getDestination (id) != destination)
            network->addDestination (id, destination);

    for (const auto& [id, assignment] : assignments)
    {
        if (network->getAssignment (id) != assignment)
            network->assign (id, assignment);
        network->stopLearn();
    }
}

void ChordPlexOutputPort::impl_t::documentClosing (VimoDocument*)
{
    if (network == nullptr)
        return;
    // Gesture by gesture in ascending id order, not in slot order.
    std::array<GestureId, numGestureSlots> ids{};
    for (int s = 0; s < numGestureSlots; ++s)
        ids[(size_t)s] = getGestureIdForSlot (s);
    std::sort (ids.begin(), ids.end());
    for (const GestureId id : ids)
    {
        network->resetAssignment (id);
        network->removeAllDestinations (id);
    }
}

void ChordPlexOutputPort::impl_t::assignmentChanged (GestureId id, const ChordPlexAssignment& assignment)
{
    const ScopedDocumentReader document;
    if (document)
        document->setChordPlexAssignment (id, assignment);
}

void ChordPlexOutputPort::impl_t::learnChanged (GestureId id, bool learning)
{
    AccessPoints::chordPlexLearnChanged (id, learning);
}

void ChordPlexOutputPort::impl_t::destinationChanged (GestureId id, const ChordPlexDestination& destination,
                                                      int operation)
{
    // A destination removed or expired on the network is gone from the
    // document too, so a reload does not bring it back; an unreachable one
    // stays in both (the stack keeps it, disabled, until it answers again).
    // Only the one stored goes: a replacement may be told after its successor.
    const bool added = operation == 0;
    if (! added && operation != 1 && operation != 4)
        return;
    const ScopedDocumentReader document;
    if (! document)
        return;
    if (! added)
    {
        bool storedIsRemoved = false;
        document->forEachChordPlexDestination ([&] (GestureId storedId, const ChordPlexDestination& stored)
                                               { storedIsRemoved |= storedId == id && stored == destination; });
        if (! storedIsRemoved && ! destination.isEmpty())
            return;
    }
    document->setChordPlexDestination (id, added ? destination : ChordPlexDestination());
}

} // namespace vimo
