#pragma once

#include "engine/GestureId.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vimo
{

class VimoDocument;
class GestureQueue;
class LeapHandler;
class MidiOutputPort;
class OscOutputPort;
class ChordPlexOutputPort;

// How the engine and the ports reach the engine objects the application
// owns, without depending on the application layer. The application object
// fills these in initialise and clears them in shutdown (VimoApplication's
// accessors read them); tests fill them with the objects under test. What
// only the application has (its settings, its commands) stays with it: the
// engine reaches it through the hooks below.
//
// Reads are plain atomic loads and may come from any thread. Only the message
// thread (or a test standing in for it) sets them.
class AccessPoints
{
public:
    static VimoDocument* getDocument() noexcept { return document.load (std::memory_order_acquire); }
    static juce::ReadWriteLock& getDocumentLock() noexcept;
    static GestureQueue* getGestureQueue() noexcept { return gestureQueue.load (std::memory_order_acquire); }
    static LeapHandler* getLeapHandler() noexcept { return leapHandler.load (std::memory_order_acquire); }
    static MidiOutputPort* getMidiOutputPort() noexcept { return midiOutputPort.load (std::memory_order_acquire); }
    static OscOutputPort* getOscOutputPort() noexcept { return oscOutputPort.load (std::memory_order_acquire); }
    static ChordPlexOutputPort* getChordPlexOutputPort() noexcept
    {
        return chordPlexOutputPort.load (std::memory_order_acquire);
    }

    // Message thread. Installs the first document, or clears it, without the
    // write lock: nothing else can be reading at those two moments.
    static void setDocument (VimoDocument* d) noexcept { document.store (d, std::memory_order_release); }

    // Message thread. Swaps the current document under the write side of the
    // document lock and returns the old one, which the caller deletes after
    // this returns (so never while a reader holds it).
    static VimoDocument* exchangeDocument (VimoDocument* newDocument);

    static void setGestureQueue (GestureQueue* q) noexcept { gestureQueue.store (q, std::memory_order_release); }
    static void setLeapHandler (LeapHandler* h) noexcept { leapHandler.store (h, std::memory_order_release); }
    static void setMidiOutputPort (MidiOutputPort* p) noexcept { midiOutputPort.store (p, std::memory_order_release); }
    static void setOscOutputPort (OscOutputPort* p) noexcept { oscOutputPort.store (p, std::memory_order_release); }
    static void setChordPlexOutputPort (ChordPlexOutputPort* p) noexcept
    {
        chordPlexOutputPort.store (p, std::memory_order_release);
    }

    // Message thread. Asks the command manager, when there is one, to refresh
    // what the menus show. The application installs the hook; until then (and
    // in engine tests) it does nothing.
    static void refreshCommandStatus();
    static void setCommandStatusHook (std::function<void()> hook);

    // Any thread; returns at once. The application posts the swipe to its
    // message thread. Direction 0x30 left, 0x40 right.
    static void swipeDetected (int direction);
    static void setSwipeHook (std::function<void (int)> hook);

    // Any thread (the ChordPlex stack's); returns at once. The application
    // shows or hides the learn indicator of the gesture's mapping row.
    static void chordPlexLearnChanged (GestureId id, bool learning);
    static void setChordPlexLearnHook (std::function<void (GestureId, bool)> hook);

    // Clears every pointer and hook; for shutdown and between tests.
    static void reset();

private:
    static std::atomic<VimoDocument*> document;
    static std::atomic<GestureQueue*> gestureQueue;
    static std::atomic<LeapHandler*> leapHandler;
    static std::atomic<MidiOutputPort*> midiOutputPort;
    static std::atomic<OscOutputPort*> oscOutputPort;
    static std::atomic<ChordPlexOutputPort*> chordPlexOutputPort;
};

// Every thread but the message thread holds one of these from fetching the
// document until it is done with it, and never waits for the message thread
// meanwhile.
class ScopedDocumentReader
{
public:
    ScopedDocumentReader() : lock (AccessPoints::getDocumentLock()), document (AccessPoints::getDocument()) {}

    VimoDocument* get() const noexcept { return document; }
    VimoDocument* operator->() const noexcept { return document; }
    explicit operator bool() const noexcept { return document != nullptr; }

private:
    const juce::ScopedReadLock lock;
    VimoDocument* const document;

    JUCE_DECLARE_NON_COPYABLE (ScopedDocumentReader)
};

} // namespace vimo
