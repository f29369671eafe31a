#pragma once

#include "engine/ChordPlexAssignment.h"
#include "engine/ChordPlexDestination.h"
#include "engine/DocumentListener.h"
#include "engine/GestureConfig.h"
#include "engine/GestureConfigListener.h"
#include "engine/GestureId.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>

namespace vimo
{

// The twelve limits of one hand, in file order. Positions in the tracker's
// millimetres, angles in radians.
struct HandBoundaries
{
    enum Index
    {
        minX,
        maxX,
        minY,
        maxY,
        minZ,
        maxZ,
        minPitch,
        maxPitch,
        minRoll,
        maxRoll,
        minYaw,
        maxYaw,
        count
    };

    static HandBoundaries getDefault() noexcept;

    bool operator== (const HandBoundaries& other) const noexcept; // a NaN never compares equal
    bool operator!= (const HandBoundaries& other) const noexcept { return ! operator== (other); }

    std::array<double, count> values{};
};

// The one open document: everything a .vimo file stores, one reader/writer
// lock over it, an undo manager and a list of listeners told of each change on
// the message thread.
class VimoDocument : public GestureConfigListener, public juce::MessageListener, public juce::FileBasedDocument
{
public:
    using OscPathMap = std::map<GestureId, juce::String>;
    using AssignmentMap = std::map<GestureId, ChordPlexAssignment>;
    using DestinationMap = std::map<GestureId, ChordPlexDestination>;

    static const juce::Colour defaultPositiveColour;
    static const juce::Colour defaultNegativeColour;
    static const juce::Colour defaultDisabledColour;

    // Message thread. Sets every default under the write lock; notifies nobody.
    VimoDocument();
    // Message thread. Notifies nobody: the application calls notifyClosing first.
    ~VimoDocument() override;

    //==========================================================================
    // Message thread; takes the write lock briefly. Undoable.
    void gestureConfigChanged (const GestureConfig& config) override;

    // Message thread; takes the read lock only while computing active gestures.
    void handleMessage (const juce::Message& message) override;

    // Message thread; takes the read lock.
    juce::String getDocumentTitle() override;
    // Message thread, on a document nobody listens to yet; takes the write lock.
    juce::Result loadDocument (const juce::File& file) override;
    // Message thread; takes the read lock while building the file.
    juce::Result saveDocument (const juce::File& file) override;
    // Message thread; no document lock.
    juce::File getLastDocumentOpened() override;
    // Message thread; no document lock.
    void setLastDocumentOpened (const juce::File& file) override;

    // Message thread. Where the last-document hooks keep their files; the
    // stored settings install their list here and clear it before they go.
    static void setRecentFilesList (juce::RecentlyOpenedFilesList* list) noexcept;

    //==========================================================================
    // Message thread; no document lock.
    void addDocumentListener (DocumentListener* listener);
    // Message thread; no document lock.
    void removeDocumentListener (DocumentListener* listener);
    // Message thread; no document lock. The other document keeps its list.
    void takeOverListeners (VimoDocument& other);
    // Message thread; no document lock.
    void notifyClosing();
    // Any thread; takes no lock. Listeners hear of it on the message thread.
    void postChangeMessage();

    //==========================================================================
    // Any thread; takes the read lock.
    bool hasGestureConfig (GestureId id) const;
    // Any thread; takes the read lock. A default record when none is stored.
    GestureConfig getGestureConfig (GestureId id) const;
    // Any thread; takes the read lock. Copy of every stored configuration.
    GestureConfigMap getGestureConfigs() const;
    // Any thread; takes the read lock. Empty when none is stored.
    juce::String getOscPath (GestureId id) const;
    // Any thread; holds the read lock during the walk, so fn must not edit the document.
    void forEachOscPath (const std::function<void (GestureId, const juce::String&)>& fn) const;

    // Message thread; takes the write lock briefly. Undoable.
    void setOscPath (GestureId id, const juce::String& path);
    // Message thread; takes the write lock briefly. Undoable.
    void resetOscPaths();

    // Any thread; takes the read lock. The set that may produce output now.
    GestureConfigMap computeActiveGestures() const;

    //==========================================================================
    // Message thread only; no lock (only the message thread writes them).
    const HandBoundaries& getLeftHandBoundaries() const noexcept { return leftBoundaries; }
    const HandBoundaries& getRightHandBoundaries() const noexcept { return rightBoundaries; }
    double getLeftMinX() const noexcept { return leftBoundaries.values[HandBoundaries::minX]; }
    double getLeftMaxX() const noexcept { return leftBoundaries.values[HandBoundaries::maxX]; }
    double getLeftMinY() const noexcept { return leftBoundaries.values[HandBoundaries::minY]; }
    double getLeftMaxY() const noexcept { return leftBoundaries.values[HandBoundaries::maxY]; }
    double getLeftMinZ() const noexcept { return leftBoundaries.values[HandBoundaries::minZ]; }
    double getLeftMaxZ() const noexcept { return leftBoundaries.values[HandBoundaries::maxZ]; }
    double getLeftMinPitch() const noexcept { return leftBoundaries.values[HandBoundaries::minPitch]; }
    double getLeftMaxPitch() const noexcept { return leftBoundaries.values[HandBoundaries::maxPitch]; }
    double getLeftMinRoll() const noexcept { return leftBoundaries.values[HandBoundaries::minRoll]; }
    double getLeftMaxRoll() const noexcept { return leftBoundaries.values[HandBoundaries::maxRoll]; }
    double getLeftMinYaw() const noexcept { return leftBoundaries.values[HandBoundaries::minYaw]; }
    double getLeftMaxYaw() const noexcept { return leftBoundaries.values[HandBoundaries::maxYaw]; }
    double getRightMinX() const noexcept { return rightBoundaries.values[HandBoundaries::minX]; }
    double getRightMaxX() const noexcept { return rightBoundaries.values[HandBoundaries::maxX]; }
    double getRightMinY() const noexcept { return rightBoundaries.values[HandBoundaries::minY]; }
    double getRightMaxY() const noexcept { return rightBoundaries.values[HandBoundaries::maxY]; }
    double getRightMinZ() const noexcept { return rightBoundaries.values[HandBoundaries::minZ]; }
    double getRightMaxZ() const noexcept { return rightBoundaries.values[HandBoundaries::maxZ]; }
    double getRightMinPitch() const noexcept { return rightBoundaries.values[HandBoundaries::minPitch]; }
    double getRightMaxPitch() const noexcept { return rightBoundaries.values[HandBoundaries::maxPitch]; }
    double getRightMinRoll() const noexcept { return rightBoundaries.values[HandBoundaries::minRoll]; }
    double getRightMaxRoll() const noexcept { return rightBoundaries.values[HandBoundaries::maxRoll]; }
    double getRightMinYaw() const noexcept { return rightBoundaries.values[HandBoundaries::minYaw]; }
    double getRightMaxYaw() const noexcept { return rightBoundaries.values[HandBoundaries::maxYaw]; }

    // Message thread; takes the write lock briefly. Undoable, always recorded.
    void setLeftHandBoundaries (double minX, double maxX, double minY, double maxY, double minZ, double maxZ,
                                double minPitch, double maxPitch, double minRoll, double maxRoll, double minYaw,
                                double maxYaw);
    void setRightHandBoundaries (double minX, double maxX, double minY, double maxY, double minZ, double maxZ,
                                 double minPitch, double maxPitch, double minRoll, double maxRoll, double minYaw,
                                 double maxYaw);
    // hand 1 left, 2 right; anything else is ignored.
    void setHandBoundaries (int hand, const HandBoundaries& boundaries);

    //==========================================================================
    // Getters: any thread, take the read lock. Setters: message thread, take
    // the write lock; an equal value changes nothing and tells nobody.
    juce::String getMidiOutputName() const;
    void setMidiOutputName (const juce::String& name);
    int getMidiDecimation() const;
    void setMidiDecimation (int milliseconds);
    juce::String getOscHostname() const;
    void setOscHostname (const juce::String& hostname);
    int getOscPortNumber() const;
    void setOscPortNumber (int port);
    int getOscDecimation() const;
    void setOscDecimation (int milliseconds);
    bool isOscEnabled() const;
    void setOscEnabled (bool enabled);
    int getSmoothing() const;
    void setSmoothing (int factor);
    int getActiveHand() const; // 0 both hands, 1 left, 2 right
    void setActiveHand (int hand);
    juce::Colour getPositiveColour() const;
    juce::Colour getNegativeColour() const;
    juce::Colour getDisabledColour() const;
    void setColours (juce::Colour positive, juce::Colour negative, juce::Colour disabled);
    juce::Image getBackgroundImage() const;
    // Never compared: always stores and notifies. A null image removes it.
    void setBackgroundImage (const juce::Image& image);

    //==========================================================================
    // Any thread (the ChordPlex stack's threads too); takes the read lock.
    bool hasChordPlexAssignment (GestureId id) const;
    // Any thread; takes the write lock, never while the caller holds the
    // document's read lock. Marks the document changed at once on the message
    // thread, through a posted message from any other. An empty record
    // removes the stored one.
    void setChordPlexAssignment (GestureId id, const ChordPlexAssignment& assignment);
    void setChordPlexDestination (GestureId id, const ChordPlexDestination& destination);
    // Any thread; holds the read lock during the walk, so fn must not edit the document.
    void forEachChordPlexAssignment (const std::function<void (GestureId, const ChordPlexAssignment&)>& fn) const;
    void forEachChordPlexDestination (const std::function<void (GestureId, const ChordPlexDestination&)>& fn) const;

    //==========================================================================
    // Any thread (the output ports'); takes no lock.
    double smoothValue (double newValue, double oldValue) const;

    // Message thread.
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

private:
    friend class GestureConfigChangedAction;
    friend class OscPathChangedAction;
    friend class ResetOscPathsAction;
    friend class BoundariesChangedAction;
    friend class VimoFileFormat;

    enum MessageKind
    {
        changeMessage = 0,
        activeGesturesMessage = 1,
        markChangedMessage = 2 // a change made off the message thread
    };

    void postMessageOfKind (int kind);
    template <typename Call> void callListeners (Call&& call);

    // With the write lock held. Normalises the text; true when the stored path changed.
    bool storeOscPath (GestureId id, const juce::String& text);
    // Message thread, after a store: changed flag, change message, command refresh.
    void notifyUndoableChange();
    // Message thread, after a direct setter stored a new value.
    void notifyDirectChange();
    // Any thread, after a ChordPlex record changed.
    void notifyChordPlexChange();

    template <typename Value> void setDirect (Value& member, const Value& newValue);
    template <typename Value> Value getLocked (const Value& member) const;

    void fillMissingGestureConfigs();

    juce::String title{"Untitled"};
    juce::UndoManager undoManager{30000, 30};
    mutable juce::ReadWriteLock lock;
    GestureConfigMap gestureConfigs;
    juce::String midiOutputName{"0"};
    juce::Colour positiveColour, negativeColour, disabledColour;
    juce::Image backgroundImage;
    int midiDecimation = 0;
    juce::Array<DocumentListener*> listeners;
    juce::String oscHostname;
    int oscPortNumber = 0;
    int oscDecimation = 0;
    bool oscEnabled = false;
    OscPathMap oscPaths;
    AssignmentMap chordPlexAssignments;
    DestinationMap chordPlexDestinations;
    // Read on every output value: atomic, so smoothing takes no lock. Written
    // under the write lock like the rest.
    std::atomic<int> smoothing{0};
    int activeHand = 0;
    HandBoundaries leftBoundaries, rightBoundaries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VimoDocument)
};

} // namespace vimo
