/*
 * Gives the program shared, static places to find its document, queue, handler and output ports,
 * plus three replaceable callbacks. The pointers are atomics, while the callbacks share one mutex.
 * Each notifying function copies its callback under the mutex and calls the copy after letting go
 * of it; an unset callback is skipped.
 */
#include "engine/AccessPoints.h"

#include <mutex>

namespace vimo
{

std::atomic<VimoDocument*> AccessPoints::document{nullptr};
std::atomic<GestureQueue*> AccessPoints::gestureQueue{nullptr};
std::atomic<LeapHandler*> AccessPoints::leapHandler{nullptr};
std::atomic<MidiOutputPort*> AccessPoints::midiOutputPort{nullptr};
std::atomic<OscOutputPort*> AccessPoints::oscOutputPort{nullptr};
std::atomic<ChordPlexOutputPort*> AccessPoints::chordPlexOutputPort{nullptr};

namespace
{
std::mutex hookMutex;
std::function<void()> commandStatusHook;
std::function<void (int)> swipeHook;
std::function<void (GestureId, bool)> chordPlexLearnHook;
} // namespace

// Built on first use, so code running during static initialisation can take the lock as well.
juce::ReadWriteLock& AccessPoints::getDocumentLock() noexcept
{
    static juce::ReadWriteLock lock;
    return lock;
}

VimoDocument* AccessPoints::exchangeDocument (VimoDocument* newDocument)
{
    // Waits until holders of the read lock have left, so this swap cannot happen in the middle of
    // their work. The previous pointer goes back to the caller and is not deleted here.
    const juce::ScopedWriteLock writer (getDocumentLock());
    return document.exchange (newDocument, std::memory_order_acq_rel);
}

void AccessPoints::refreshCommandStatus()
{
    std::function<void()> hook;
    {
        // Calling under this non-recursive mutex would deadlock a hook that sets a hook. Because a
        // copy is called, a hook just replaced may still run once more.
        const std::lock_guard<std::mutex> guard (hookMutex);
        hook = commandStatusHook;
    }
    if (hook)
        hook();
}

void AccessPoints::setCommandStatusHook (std::function<void()> hook)
{
    const std::lock_guard<std::mutex> guard (hookMutex);
    commandStatusHook = std::move (hook);
}

void AccessPoints::swipeDetected (int direction)
{
    std::function<void (int)> hook;
    {
        const std::lock_guard<std::mutex> guard (hookMutex);
        hook = swipeHook;
    }
    if (hook)
        hook (direction);
}

void AccessPoints::setSwipeHook (std::function<void (int)> hook)
{
    const std::lock_guard<std::mutex> guard (hookMutex);
    swipeHook = std::move (hook);
}

void AccessPoints::chordPlexLearnChanged (GestureId id, bool learning)
{
    std::function<void (GestureId, bool)> hook;
    {
        const std::lock_guard<std::mutex> guard (hookMutex);
        hook = chordPlexLearnHook;
    }
    if (hook)
        hook (id, learning);
}

void AccessPoints::setChordPlexLearnHook (std::function<void (GestureId, bool)> hook)
{
    const std::lock_guard<std::mutex> guard (hookMutex);
    chordPlexLearnHook = std::move (hook);
}

void AccessPoints::reset()
{
    setDocument (nullptr);
    setGestureQueue (nullptr);
    setLeapHandler (nullptr);
    setMidiOutputPort (nullptr);
    setOscOutputPort (nullptr);
    setChordPlexOutputPort (nullptr);
    // An empty function clears a hook. Each is cleared under its own locking, so another thread
    // can see some hooks gone and others still set.
    setCommandStatusHook ({});
    setSwipeHook ({});
    setChordPlexLearnHook ({});
}

} // namespace vimo
