/*
 * Holds a document's gesture configurations, OSC paths, hand boundaries, ChordPlex tables and
 * settings, and tells its listeners when they change. User edits of configurations, paths and
 * boundaries go through the undo manager as actions; settings and ChordPlex data are written
 * directly. Direct writes and path edits are made under the document's lock, and the notification
 * follows after its release. A posted message then brings documentChanged, and a second one
 * activeGesturesChanged, to the listeners on the message thread. Getters hand out copies made
 * under the read lock, except for the smoothing factor, which is atomic.
 */
#include "engine/VimoDocument.h"

#include "engine/AccessPoints.h"
#include "engine/BoundariesChangedAction.h"
#include "engine/GestureConfigChangedAction.h"
#include "engine/OscPathChangedAction.h"
#include "engine/ResetOscPathsAction.h"
#include "engine/VimoFileFormat.h"

#include <memory>

namespace vimo
{

namespace
{
class DocumentMessage : public juce::Message
{
public:
    explicit DocumentMessage (int k) : kind (k) {}
    const int kind;
};

// Not owned, shared by all documents of the process, and null until setRecentFilesList supplies
// it, so both functions that use it test it first.
juce::RecentlyOpenedFilesList* recentFilesList = nullptr;
} // namespace

const juce::Colour VimoDocument::defaultPositiveColour{(juce::uint8)0, (juce::uint8)159, (juce::uint8)255};
const juce::Colour VimoDocument::defaultNegativeColour{(juce::uint8)164, (juce::uint8)17, (juce::uint8)17};
const juce::Colour VimoDocument::defaultDisabledColour{(juce::uint8)85, (juce::uint8)85, (juce::uint8)85};

// Six lower and upper limits in the order the setters below use: X, Y, Z, pitch, roll, yaw. So X
// runs from 0 to 200 and Y from 100 to 400.
HandBoundaries HandBoundaries::getDefault() noexcept
{
    // The two angle limits are these ten-decimal constants, not pi / 2 and pi.
    return {{0.0, 200.0, 100.0, 400.0, 0.0, 100.0, 0.0, 1.5707963268, 0.0, 3.1415926536, 0.0, 1.5707963268}};
}

bool HandBoundaries::operator== (const HandBoundaries& other) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (! (values[(size_t)i] == other.values[(size_t)i]))
            return false;
    return true;
}

//==============================================================================
VimoDocument::VimoDocument()
    : juce::FileBasedDocument (".vimo", "*.vimo", "Open a VIMO file...", "Save as a VIMO file..."),
      positiveColour (defaultPositiveColour), negativeColour (defaultNegativeColour),
      disabledColour (defaultDisabledColour), leftBoundaries (HandBoundaries::getDefault()),
      rightBoundaries (HandBoundaries::getDefault())
{
    // Posting a message takes a weak reference to this listener, and the stack's
    // threads post too; the reference's shared part is made lazily without a
    // lock, so make it here, on the message thread, before anyone else can.
    const juce::WeakReference<juce::MessageListener> postingTarget (static_cast<juce::MessageListener*> (this));

    const juce::ScopedWriteLock writer (lock);
    fillMissingGestureConfigs();

    for (int slot = 0; slot < numGestureSlots; ++slot)
    {
        const auto id = getGestureIdForSlot (slot);
        oscPaths[id] = getDefaultOscPath (id);
    }
}

VimoDocument::~VimoDocument() = default;

// Adds a default configuration for each slot that has none and leaves existing ones alone, so
// running it again changes nothing. It takes no lock itself; the caller must hold the write lock.
void VimoDocument::fillMissingGestureConfigs()
{
    for (int slot = 0; slot < numGestureSlots; ++slot)
    {
        const auto id = getGestureIdForSlot (slot);
        if (gestureConfigs.count (id) == 0)
            gestureConfigs.emplace (
                id, GestureConfig ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id)));
    }
}

//==============================================================================
void VimoDocument::setRecentFilesList (juce::RecentlyOpenedFilesList* list) noexcept
{
    recentFilesList = list;
}

juce::File VimoDocument::getLastDocumentOpened()
{
    return recentFilesList != nullptr ? recentFilesList->getFile (0) : juce::File();
}

void VimoDocument::setLastDocumentOpened (const juce::File& file)
{
    if (recentFilesList != nullptr)
        recentFilesList->addFile (file);
}

juce::String VimoDocument::getDocumentTitle()
{
    const juce::ScopedReadLock reader (lock);
    return title;
}

// juce::FileBasedDocument calls this when loading; on a failed Result it goes back to the file it
// had before.
juce::Result VimoDocument::loadDocument (const juce::File& file)
{
    return VimoFileFormat::load (*this, file);
}

juce::Result VimoDocument::saveDocument (const juce::File& file)
{
    return VimoFileFormat::save (*this, file);
}

//==============================================================================
void VimoDocument::addDocumentListener (DocumentListener* listener)
{
    if (listener == nullptr)
        return;

    // The pointer is not owned, so a listener has to be removed before it is destroyed.
    // documentAttached runs within this call, also for a listener that is already on the list.
    listeners.addIfNotAlreadyThere (listener);
    listener->documentAttached (this);
}

void VimoDocument::removeDocumentListener (DocumentListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void VimoDocument::takeOverListeners (VimoDocument& other)
{
    if (&other == this)
        return;

    for (auto* listener : other.listeners)
    {
        listeners.addIfNotAlreadyThere (listener);
        listener->documentAttached (this);
    }
}

void VimoDocument::notifyClosing()
{
    // Listeners are called directly, not by message, so they have all been told before the flag is
    // cleared. With it cleared, JUCE no longer asks to save this document.
    callListeners ([this] (DocumentListener& l) { l.documentClosing (this); });
    setChangedFlag (false);
}

void VimoDocument::postChangeMessage()
{
    postMessageOfKind (changeMessage);
}

void VimoDocument::postMessageOfKind (int kind)
{
    // The message queue takes ownership of the object and delivers it on the message thread, even
    // when another thread posts it.
    postMessage (new DocumentMessage (kind));
}

template <typename Call> void VimoDocument::callListeners (Call&& call)
{
    // Newest first. Re-reading the size after each call keeps the walk safe
    // when a listener removes itself (or others) while it is being called.
    for (int position = listeners.size() - 1; position >= 0;)
    {
        call (*listeners.getUnchecked (position));
        // With three listeners, one at position 2 that removes itself leaves a size of 2, and min
        // (2, 2) - 1 goes on at position 1. A listener added meanwhile lands at the end and waits
        // for the next round.
        position = juce::jmin (position, listeners.size()) - 1;
    }
}

void VimoDocument::handleMessage (const juce::Message& message)
{
    const auto* documentMessage = dynamic_cast<const DocumentMessage*> (&message);
    if (documentMessage == nullptr)
        return;

    switch (documentMessage->kind)
    {
        case markChangedMessage:
            // A change made off the message thread raises the flag here, then goes on as an
            // ordinary change.
            changed();
            [[fallthrough]];
        case changeMessage:
            callListeners ([this] (DocumentListener& l) { l.documentChanged (this); });
            // Posted, so the active set is computed in a later message, after the listeners have
            // handled documentChanged, and from the document as it is by then.
            postMessageOfKind (activeGesturesMessage);
            break;

        case activeGesturesMessage:
        {
            // Computed once, so all listeners get the same snapshot, and the read lock is released
            // before they are called.
            const auto active = computeActiveGestures();
            callListeners ([this, &active] (DocumentListener& l) { l.activeGesturesChanged (this, active); });
            break;
        }

        default:
            break;
    }
}

// The path actions call this once their lock is released. Unlike notifyDirectChange it also
// refreshes the command status, as the undo history has moved too.
void VimoDocument::notifyUndoableChange()
{
    changed();
    postChangeMessage();
    AccessPoints::refreshCommandStatus();
}

void VimoDocument::notifyDirectChange()
{
    changed();
    postChangeMessage();
}

//==============================================================================
bool VimoDocument::hasGestureConfig (GestureId id) const
{
    const juce::ScopedReadLock reader (lock);
    return gestureConfigs.count (id) != 0;
}

GestureConfig VimoDocument::getGestureConfig (GestureId id) const
{
    const juce::ScopedReadLock reader (lock);
    const auto found = gestureConfigs.find (id);
    return found != gestureConfigs.end() ? found->second : GestureConfig();
}

GestureConfigMap VimoDocument::getGestureConfigs() const
{
    const juce::ScopedReadLock reader (lock);
    return gestureConfigs;
}

// Returns an empty string for an id without a path, not the default path.
juce::String VimoDocument::getOscPath (GestureId id) const
{
    const juce::ScopedReadLock reader (lock);
    const auto found = oscPaths.find (id);
    return found != oscPaths.end() ? found->second : juce::String();
}

// The callback runs under the read lock: it should be short and must not edit the paths, which
// would change the map being walked.
void VimoDocument::forEachOscPath (const std::function<void (GestureId, const juce::String&)>& fn) const
{
    const juce::ScopedReadLock reader (lock);
    for (const auto& [id, path] : oscPaths)
        fn (id, path);
}

void VimoDocument::gestureConfigChanged (const GestureConfig& config)
{
    const auto id = config.getGestureId();

    // The record's own fields must be exactly the parts of one of the 40 ids:
    // anything else would give a configuration no gesture ever uses.
    if (getGestureSlot (id) < 0 || (GestureId)config.hand != getGestureHand (id) ||
        (GestureId)config.openness != getGestureOpenness (id) || (GestureId)config.type != getGestureType (id))
        return;

    std::unique_ptr<GestureConfigChangedAction> action;
    {
        const juce::ScopedWriteLock writer (lock);
        const auto found = gestureConfigs.find (id);

        if (found != gestureConfigs.end() && found->second == config)
            return;

        // The old value is captured under the same lock as the comparison. nullopt records that
        // there was no entry, which is different from a default one.
        action = std::make_unique<GestureConfigChangedAction> (
            *this, config, found != gestureConfigs.end() ? std::optional<GestureConfig> (found->second) : std::nullopt);
    }

    // A new transaction makes this edit an undo step of its own; perform takes ownership of the
    // released action and runs it at once.
    undoManager.beginNewTransaction();
    undoManager.perform (action.release());
}

// The caller must hold the write lock. Text is trimmed, blank text becomes the id's default, and a
// missing leading slash is added: " fader " is stored as "/fader". The result says whether the map
// changed, which the path actions use to decide whether to notify.
bool VimoDocument::storeOscPath (GestureId id, const juce::String& text)
{
    auto path = text.trim();

    if (path.isEmpty())
        path = getDefaultOscPath (id);

    if (! path.startsWithChar ('/'))
        path = "/" + path;

    const auto found = oscPaths.find (id);
    if (found != oscPaths.end() && found->second == path)
        return false;

    oscPaths[id] = path;
    return true;
}

void VimoDocument::setOscPath (GestureId id, const juce::String& path)
{
    if (getGestureSlot (id) < 0)
        return;

    std::unique_ptr<OscPathChangedAction> action;
    {
        const juce::ScopedWriteLock writer (lock);
        const auto found = oscPaths.find (id);

        // Compared as typed, before normalising: with "/a" stored, "a" gets past this test, and
        // storeOscPath then reports no change.
        if (found != oscPaths.end() && found->second == path)
            return;

        // getOscPath takes the read lock again; juce::ReadWriteLock lets the thread that holds the
        // write lock do so.
        action = std::make_unique<OscPathChangedAction> (*this, id, path, getOscPath (id));
    }

    // The write lock is already released here: the action takes it itself and then notifies, which
    // has to happen with the lock free.
    undoManager.beginNewTransaction();
    undoManager.perform (action.release());
}

void VimoDocument::resetOscPaths()
{
    std::unique_ptr<ResetOscPathsAction> action;
    {
        const juce::ScopedWriteLock writer (lock);
        action = std::make_unique<ResetOscPathsAction> (*this, oscPaths);
    }

    undoManager.beginNewTransaction();
    undoManager.perform (action.release());
}

// An enabled solo silences the rest: from A plain, B solo and C plain only B remains. Solo wins
// over mute, while a solo that is not enabled counts as a plain configuration. Disabled
// configurations stay in the map unless muted or displaced by a solo, because
// OutputPort::findConfiguration must find a disabled pose's entry before it can drive the twin's
// output.
GestureConfigMap VimoDocument::computeActiveGestures() const
{
    GestureConfigMap active;
    bool soloSeen = false;

    const juce::ScopedReadLock reader (lock);

    for (const auto& [id, config] : gestureConfigs)
    {
        if (config.solo && config.enabled)
        {
            // Only the first solo clears what was gathered; clearing at each one would drop the
            // earlier solos.
            if (! soloSeen)
                active.clear();

            soloSeen = true;
            active[id] = config;
        }
        else if (! soloSeen && ! config.mute)
        {
            active[id] = config;
        }
    }

    return active;
}

//==============================================================================
void VimoDocument::setLeftHandBoundaries (double minX, double maxX, double minY, double maxY, double minZ, double maxZ,
                                          double minPitch, double maxPitch, double minRoll, double maxRoll,
                                          double minYaw, double maxYaw)
{
    setHandBoundaries (handLeft,
                       {{minX, maxX, minY, maxY, minZ, maxZ, minPitch, maxPitch, minRoll, maxRoll, minYaw, maxYaw}});
}

void VimoDocument::setRightHandBoundaries (double minX, double maxX, double minY, double maxY, double minZ, double maxZ,
                                           double minPitch, double maxPitch, double minRoll, double maxRoll,
                                           double minYaw, double maxYaw)
{
    setHandBoundaries (handRight,
                       {{minX, maxX, minY, maxY, minZ, maxZ, minPitch, maxPitch, minRoll, maxRoll, minYaw, maxYaw}});
}

void VimoDocument::setHandBoundaries (int hand, const HandBoundaries& boundaries)
{
    if (hand != handLeft && hand != handRight)
        return;

    std::unique_ptr<BoundariesChangedAction> action;
    {
        const juce::ScopedWriteLock writer (lock);
        action = std::make_unique<BoundariesChangedAction> (*this, hand, boundaries,
                                                            hand == handRight ? rightBoundaries : leftBoundaries);
    }

    undoManager.beginNewTransaction();
    undoManager.perform (action.release());
}

//==============================================================================
template <typename Value> void VimoDocument::setDirect (Value& member, const Value& newValue)
{
    // Only the message thread writes these, so it may compare without the lock.
    if (member == newValue)
        return;

    {
        const juce::ScopedWriteLock writer (lock);
        member = newValue;
    }
    // Reached only when the value differs, so setting the same value again does not mark the
    // document as changed.
    notifyDirectChange();
}

template <typename Value> Value VimoDocument::getLocked (const Value& member) const
{
    const juce::ScopedReadLock reader (lock);
    return member;
}

juce::String VimoDocument::getMidiOutputName() const
{
    return getLocked (midiOutputName);
}
void VimoDocument::setMidiOutputName (const juce::String& name)
{
    setDirect (midiOutputName, name);
}
int VimoDocument::getMidiDecimation() const
{
    return getLocked (midiDecimation);
}
void VimoDocument::setMidiDecimation (int milliseconds)
{
    setDirect (midiDecimation, milliseconds);
}
juce::String VimoDocument::getOscHostname() const
{
    return getLocked (oscHostname);
}
void VimoDocument::setOscHostname (const juce::String& hostname)
{
    setDirect (oscHostname, hostname);
}
int VimoDocument::getOscPortNumber() const
{
    return getLocked (oscPortNumber);
}
void VimoDocument::setOscPortNumber (int port)
{
    setDirect (oscPortNumber, port);
}
int VimoDocument::getOscDecimation() const
{
    return getLocked (oscDecimation);
}
void VimoDocument::setOscDecimation (int milliseconds)
{
    setDirect (oscDecimation, milliseconds);
}
bool VimoDocument::isOscEnabled() const
{
    return getLocked (oscEnabled);
}
void VimoDocument::setOscEnabled (bool enabled)
{
    setDirect (oscEnabled, enabled);
}
// Read without the lock, as smoothValue does while gesture values are flowing; relaxed order is
// enough because no other data is published through the factor.
int VimoDocument::getSmoothing() const
{
    return smoothing.load (std::memory_order_relaxed);
}
void VimoDocument::setSmoothing (int factor)
{
    if (smoothing.load (std::memory_order_relaxed) == factor)
        return;
    {
        const juce::ScopedWriteLock writer (lock);
        smoothing.store (factor, std::memory_order_relaxed);
    }
    notifyDirectChange();
}
int VimoDocument::getActiveHand() const
{
    return getLocked (activeHand);
}
juce::Colour VimoDocument::getPositiveColour() const
{
    return getLocked (positiveColour);
}
juce::Colour VimoDocument::getNegativeColour() const
{
    return getLocked (negativeColour);
}
juce::Colour VimoDocument::getDisabledColour() const
{
    return getLocked (disabledColour);
}
// The copy is a juce::Image handle that shares its pixels with the stored one; the lock protects
// the handle, not the pixels.
juce::Image VimoDocument::getBackgroundImage() const
{
    return getLocked (backgroundImage);
}

void VimoDocument::setActiveHand (int hand)
{
    {
        const juce::ScopedWriteLock writer (lock);
        if (activeHand == hand)
            return;
        activeHand = hand;
    }
    notifyDirectChange();
}

void VimoDocument::setColours (juce::Colour positive, juce::Colour negative, juce::Colour disabled)
{
    // Collects the three comparisons, so one call causes at most one notification.
    bool differed = false;
    {
        const juce::ScopedWriteLock writer (lock);
        const auto update = [&differed] (juce::Colour& member, juce::Colour value)
        {
            if (member != value)
            {
                member = value;
                differed = true;
            }
        };
        update (positiveColour, positive);
        update (negativeColour, negative);
        update (disabledColour, disabled);
    }

    if (differed)
        notifyDirectChange();
}

// No comparison is made, so each call marks the document as changed, even with the same image.
void VimoDocument::setBackgroundImage (const juce::Image& image)
{
    {
        const juce::ScopedWriteLock writer (lock);
        backgroundImage = image;
    }
    notifyDirectChange();
}

//==============================================================================
bool VimoDocument::hasChordPlexAssignment (GestureId id) const
{
    const juce::ScopedReadLock reader (lock);
    // Both tables need an entry; an assignment without a destination does not count, nor does the
    // reverse.
    return chordPlexAssignments.count (id) != 0 && chordPlexDestinations.count (id) != 0;
}

// An empty assignment removes the entry. A non-empty one also sets the gesture's channel to
// ChordPlex under the same lock, so no reader sees the new assignment with the old channel.
void VimoDocument::setChordPlexAssignment (GestureId id, const ChordPlexAssignment& assignment)
{
    if (getGestureSlot (id) < 0)
        return;

    {
        const juce::ScopedWriteLock writer (lock);
        const auto found = chordPlexAssignments.find (id);

        // Clearing what is not there is no change either.
        if (found == chordPlexAssignments.end() ? assignment.isEmpty() : found->second == assignment)
            return;

        // The old entry has to go first: emplace leaves an existing key's value as it is.
        if (found != chordPlexAssignments.end())
            chordPlexAssignments.erase (found);

        if (! assignment.isEmpty())
        {
            chordPlexAssignments.emplace (id, assignment);

            // Not an undoable edit: the network made it, not the user.
            auto config = gestureConfigs.find (id);
            if (config == gestureConfigs.end())
                config = gestureConfigs
                             .emplace (id, GestureConfig ((int)getGestureHand (id), (int)getGestureOpenness (id),
                                                          (int)getGestureType (id)))
                             .first;
            config->second.channel = GestureConfig::chordPlexChannel;
        }
    }

    notifyChordPlexChange();
}

void VimoDocument::setChordPlexDestination (GestureId id, const ChordPlexDestination& destination)
{
    if (getGestureSlot (id) < 0)
        return;

    {
        const juce::ScopedWriteLock writer (lock);
        const auto found = chordPlexDestinations.find (id);

        // With no entry, only a non-empty destination is a change; with one, only a different
        // value is.
        if (found == chordPlexDestinations.end() ? destination.isEmpty() : found->second == destination)
            return;

        if (found != chordPlexDestinations.end())
            chordPlexDestinations.erase (found);

        if (! destination.isEmpty())
            chordPlexDestinations.emplace (id, destination);
    }

    notifyChordPlexChange();
}

void VimoDocument::notifyChordPlexChange()
{
    // The changed flag belongs to the message thread: a change made on the
    // stack's thread sets it when its message arrives there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        notifyDirectChange();
    else
        postMessageOfKind (markChangedMessage);
}

void VimoDocument::forEachChordPlexAssignment (
    const std::function<void (GestureId, const ChordPlexAssignment&)>& fn) const
{
    const juce::ScopedReadLock reader (lock);
    for (const auto& [id, assignment] : chordPlexAssignments)
        fn (id, assignment);
}

void VimoDocument::forEachChordPlexDestination (
    const std::function<void (GestureId, const ChordPlexDestination&)>& fn) const
{
    const juce::ScopedReadLock reader (lock);
    for (const auto& [id, destination] : chordPlexDestinations)
        fn (id, destination);
}

// Moves 1 / (s + 1) of the way from the old value to the new one. With a factor of 3, going from
// 10 towards 50 gives 10 + 40 / 4 = 20, then 20 + 30 / 4 = 27.5. A factor of 0 or less returns the
// new value unchanged.
double VimoDocument::smoothValue (double newValue, double oldValue) const
{
    const int s = smoothing.load (std::memory_order_relaxed);
    return s <= 0 ? newValue : oldValue + (newValue - oldValue) / (s + 1);
}

} // namespace vimo
