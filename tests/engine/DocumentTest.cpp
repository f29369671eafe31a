/*
 * Tests the document's state and how it tells listeners about changes, from defaults and setters
 * to listener order, active gestures, ChordPlex records and smoothing. A change posts a message,
 * and delivering the queue calls the listeners first with the change and then with the gestures
 * that are active. Tests therefore make a change, deliver the pending messages and compare the log
 * that the recording listeners write to. Attaching a listener also writes to that log, so it is
 * usually cleared before the part under test. Direct setters stay out of the undo history, unlike
 * gesture configuration edits.
 */
#include "tests/engine/DocumentTestSupport.h"

#include <thread>

using namespace vimo;
using namespace vimo::test;

namespace
{
// Tests attach their own listeners to this document, in the number and order they need, and pass
// them the shared log.
struct DocumentTest : testing::Test
{
    void SetUp() override
    {
        // Drop what earlier tests left in the queue.
        deliverPendingMessages();
    }
    void TearDown() override { AccessPoints::reset(); }

    std::vector<std::string> log;
    VimoDocument document;
};

// Combines the parts of an id with or, for a gesture of the open left hand.
GestureId openLeft (GestureId kind)
{
    return handLeft | opennessOpen | kind;
}
} // namespace

TEST_F (DocumentTest, newDocumentHasEveryDefault)
{
    const auto configs = document.getGestureConfigs();
    ASSERT_EQ (configs.size(), 40u);
    for (int slot = 0; slot < numGestureSlots; ++slot)
    {
        const auto id = getGestureIdForSlot (slot);
        // The ASSERT stops the test here when an id is missing, before at() below would throw.
        ASSERT_EQ (configs.count (id), 1u);
        const auto& c = configs.at (id);
        EXPECT_EQ (c.getGestureId(), id);
        EXPECT_EQ (c.channel, 1u);
        EXPECT_EQ (c.midicc, -1);
        EXPECT_TRUE (c.enabled);
        EXPECT_EQ (document.getOscPath (id), getDefaultOscPath (id));
    }

    int assignments = 0;
    // Only stored records are visited, so a new document yields no call instead of 40 empty ones.
    document.forEachChordPlexAssignment ([&] (GestureId, const ChordPlexAssignment&) { ++assignments; });
    EXPECT_EQ (assignments, 0);
    EXPECT_EQ (document.getMidiOutputName(), "0");
    EXPECT_EQ (document.getOscHostname(), "");
    EXPECT_EQ (document.getOscPortNumber(), 0);
    EXPECT_FALSE (document.isOscEnabled());
    EXPECT_EQ (document.getDocumentTitle(), "Untitled");
    EXPECT_FALSE (document.hasChangedSinceSaved());
    EXPECT_EQ (document.getPositiveColour(), juce::Colour (0xff009fffu));
    EXPECT_EQ (document.getNegativeColour(), juce::Colour (0xffa41111u));
    EXPECT_EQ (document.getDisabledColour(), juce::Colour (0xff555555u));
    EXPECT_FALSE (document.getBackgroundImage().isValid());
    EXPECT_EQ (document.getLeftMaxPitch(), 1.5707963268);
    EXPECT_EQ (document.getRightMaxRoll(), 3.1415926536);
    EXPECT_EQ (document.getRightMaxY(), 400.0);
    // Filling in the defaults must not be undoable, so the history starts empty.
    EXPECT_EQ (document.getUndoManager().getNumberOfUnitsTakenUpByStoredCommands(), 0);
}

// Each direct setter: a new value gives exactly one pair of notifications and
// marks the document changed; the same value again does nothing at all.
TEST_F (DocumentTest, directSettersNotifyOncePerChangeAndNotForEqualValues)
{
    // One direct setter: set applies a value and stored reads it back. The value must differ from
    // the default, or the first call would count as no change and post nothing.
    struct Setter
    {
        const char* name;
        std::function<void (VimoDocument&)> set;
        std::function<bool (const VimoDocument&)> stored;
    };
    // The host name is stored as given, without the trimming that OSC paths get, so " host " comes
    // back with its spaces.
    const std::vector<Setter> setters = {
        {"midiOutputName", [] (VimoDocument& d) { d.setMidiOutputName ("IAC Bus"); },
         [] (const VimoDocument& d) { return d.getMidiOutputName() == "IAC Bus"; }},
        {"midiDecimation", [] (VimoDocument& d) { d.setMidiDecimation (5); },
         [] (const VimoDocument& d) { return d.getMidiDecimation() == 5; }},
        {"oscHostname", [] (VimoDocument& d) { d.setOscHostname (" host "); },
         [] (const VimoDocument& d) { return d.getOscHostname() == " host "; }},
        {"oscPort", [] (VimoDocument& d) { d.setOscPortNumber (9000); },
         [] (const VimoDocument& d) { return d.getOscPortNumber() == 9000; }},
        {"oscDecimation", [] (VimoDocument& d) { d.setOscDecimation (7); },
         [] (const VimoDocument& d) { return d.getOscDecimation() == 7; }},
        {"oscEnabled", [] (VimoDocument& d) { d.setOscEnabled (true); },
         [] (const VimoDocument& d) { return d.isOscEnabled(); }},
        {"smoothing", [] (VimoDocument& d) { d.setSmoothing (3); },
         [] (const VimoDocument& d) { return d.getSmoothing() == 3; }},
        {"activeHand", [] (VimoDocument& d) { d.setActiveHand (2); },
         [] (const VimoDocument& d) { return d.getActiveHand() == 2; }},
        {"colours",
         [] (VimoDocument& d) { d.setColours (juce::Colours::red, d.getNegativeColour(), d.getDisabledColour()); },
         [] (const VimoDocument& d) { return d.getPositiveColour() == juce::Colours::red; }},
    };

    for (const auto& setter : setters)
    {
        SCOPED_TRACE (setter.name);
        VimoDocument d;
        std::vector<std::string> events;
        RecordingListener listener ("L", events);
        d.addDocumentListener (&listener);
        events.clear();

        setter.set (d);
        EXPECT_TRUE (setter.stored (d));
        EXPECT_TRUE (d.hasChangedSinceSaved());
        deliverPendingMessages();
        EXPECT_EQ (events, (std::vector<std::string>{"L:changed", "L:active"}));

        // Clearing the flag and the log lets the second, equal call show any effect it has.
        d.setChangedFlag (false);
        events.clear();
        setter.set (d);
        deliverPendingMessages();
        EXPECT_TRUE (events.empty());
        EXPECT_FALSE (d.hasChangedSinceSaved());
        EXPECT_EQ (d.getUndoManager().getNumberOfUnitsTakenUpByStoredCommands(), 0);
    }
}

TEST_F (DocumentTest, backgroundImageAlwaysNotifiesEvenWhenUnchanged)
{
    RecordingListener listener ("L", log);
    document.addDocumentListener (&listener);
    const juce::Image image (juce::Image::RGB, 4, 4, true);

    document.setBackgroundImage (image);
    // Unlike the setters tested above, this one posts without comparing, so two calls with one
    // image give two pairs.
    document.setBackgroundImage (image);
    deliverPendingMessages();
    EXPECT_EQ (listener.count ("changed"), 2);
    EXPECT_EQ (listener.count ("active"), 2);
    // Image equality in JUCE compares the shared pixel data object, not the pixels, so this shows
    // that the document holds the same image and not a copy.
    EXPECT_EQ (document.getBackgroundImage(), image);
}

TEST_F (DocumentTest, nChangesGiveNPairsWithChangedBeforeActive)
{
    RecordingListener listener ("L", log);
    document.addDocumentListener (&listener);
    log.clear();

    document.setOscPortNumber (1);
    document.setOscPortNumber (2);
    // Both changes wait in the queue when delivery begins, and both changed calls come before the
    // first active call. A listener cannot expect its active call right after the matching changed
    // call.
    deliverPendingMessages();
    ASSERT_EQ (log.size(), 4u);
    EXPECT_EQ (log[0], "L:changed");
    EXPECT_EQ (log[1], "L:changed");
    EXPECT_EQ (log[2], "L:active");
    EXPECT_EQ (log[3], "L:active");
}

TEST_F (DocumentTest, listenersAreCalledNewestFirstAndMaySelfRemove)
{
    RecordingListener a ("A", log), b ("B", log), c ("C", log);
    document.addDocumentListener (&a);
    document.addDocumentListener (&b);
    document.addDocumentListener (&c);
    document.addDocumentListener (&b); // already there: attached again, not added twice
    document.addDocumentListener (nullptr);
    EXPECT_EQ (log, (std::vector<std::string>{"A:attached", "B:attached", "C:attached", "B:attached"}));
    log.clear();

    // B removes itself while the list is being walked. The walk still reaches A, and B gets no
    // active call for the same change.
    b.onChanged = [&] { document.removeDocumentListener (&b); };
    document.postChangeMessage();
    deliverPendingMessages();
    EXPECT_EQ (log, (std::vector<std::string>{"C:changed", "B:changed", "A:changed", "C:active", "A:active"}));

    log.clear();
    document.postChangeMessage();
    deliverPendingMessages();
    EXPECT_EQ (log, (std::vector<std::string>{"C:changed", "A:changed", "C:active", "A:active"}));
}

TEST_F (DocumentTest, listenerThatRemovesEveryoneEndsTheWalk)
{
    RecordingListener a ("A", log), b ("B", log), c ("C", log);
    document.addDocumentListener (&a);
    document.addDocumentListener (&b);
    document.addDocumentListener (&c);
    log.clear();

    // C is the newest and so is called first. By removing all three it leaves nobody to call: A
    // and B miss this change, and no active call follows.
    c.onChanged = [&]
    {
        document.removeDocumentListener (&a);
        document.removeDocumentListener (&b);
        document.removeDocumentListener (&c);
    };
    document.postChangeMessage();
    deliverPendingMessages();
    EXPECT_EQ (log, (std::vector<std::string>{"C:changed"}));
}

TEST_F (DocumentTest, replacingTheDocumentMovesListenersInOrder)
{
    RecordingListener a ("A", log), b ("B", log);
    document.addDocumentListener (&a);
    document.addDocumentListener (&b);
    // Sets the changed flag, so that the check after notifyClosing shows that closing clears it.
    document.setOscPortNumber (5);
    deliverPendingMessages();
    log.clear();

    VimoDocument next;
    document.notifyClosing();
    EXPECT_FALSE (document.hasChangedSinceSaved());
    // Closing runs newest first, but attaching to the new document runs oldest first. Since the
    // newest listener is called first, adding A before B keeps B ahead of A as before.
    next.takeOverListeners (document);
    EXPECT_EQ (log, (std::vector<std::string>{"B:closing", "A:closing", "A:attached", "B:attached"}));
    EXPECT_EQ (a.lastDocument, &next);
    EXPECT_EQ (b.lastDocument, &next);

    // The new document calls them in the same newest-first order.
    log.clear();
    document.removeDocumentListener (&a);
    document.removeDocumentListener (&b);
    next.postChangeMessage();
    deliverPendingMessages();
    EXPECT_EQ (log, (std::vector<std::string>{"B:changed", "A:changed", "B:active", "A:active"}));
}

// Solo only counts when the soloed configuration is also enabled.
TEST_F (DocumentTest, activeGesturesFollowSoloMuteAndEnable)
{
    // Starts from a default configuration for the id and sets only these two fields, ready to be
    // stored through gestureConfigChanged.
    const auto soloed = [] (GestureId id, bool enabled)
    {
        GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
        c.solo = true;
        c.enabled = enabled;
        return c;
    };
    const auto muted = [] (GestureId id, bool enabled)
    {
        GestureConfig c ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id));
        c.mute = true;
        c.enabled = enabled;
        return c;
    };

    const auto x = openLeft (gesturePositionX), y = openLeft (gesturePositionY), z = openLeft (gesturePositionZ);

    {
        VimoDocument d;
        d.gestureConfigChanged (soloed (x, true));
        // This solo is ignored because the configuration is disabled, which leaves one active
        // gesture.
        d.gestureConfigChanged (soloed (y, false));
        const auto active = d.computeActiveGestures();
        ASSERT_EQ (active.size(), 1u);
        EXPECT_EQ (active.count (x), 1u);
    }
    {
        VimoDocument d;
        d.gestureConfigChanged (soloed (x, true));
        d.gestureConfigChanged (soloed (z, true));
        d.gestureConfigChanged (muted (y, true));
        // Several solos add up. The mute makes no difference here, since an enabled solo already
        // excludes whatever is not soloed.
        const auto active = d.computeActiveGestures();
        EXPECT_EQ (active.size(), 2u);
        EXPECT_EQ (active.count (x) + active.count (z), 2u);
    }
    {
        // No solo: everything not muted, disabled ones included; a disabled solo is plain.
        VimoDocument d;
        d.gestureConfigChanged (muted (x, true));
        d.gestureConfigChanged (soloed (y, false));
        auto disabled = d.getGestureConfig (z);
        disabled.enabled = false;
        d.gestureConfigChanged (disabled);
        const auto active = d.computeActiveGestures();
        // Of 40 gestures only the muted one drops out, which leaves 39. Being disabled does not
        // remove a gesture here.
        EXPECT_EQ (active.size(), 39u);
        EXPECT_EQ (active.count (x), 0u);
        EXPECT_EQ (active.count (y), 1u);
        EXPECT_EQ (active.count (z), 1u);
    }
    {
        // What the listeners receive is the same computation.
        RecordingListener listener ("L", log);
        document.addDocumentListener (&listener);
        document.gestureConfigChanged (soloed (z, true));
        deliverPendingMessages();
        ASSERT_EQ (listener.lastActive.size(), 1u);
        EXPECT_EQ (listener.lastActive.begin()->first, z);
    }
}

TEST_F (DocumentTest, chordPlexAssignmentTurnsTheGestureIntoAChordPlexOutput)
{
    const auto id = openLeft (gesturePitch);
    auto config = document.getGestureConfig (id);
    // Values set apart from the defaults show that the assignment later changes the channel alone
    // and keeps midicc and scale.
    config.channel = 5;
    config.midicc = 7;
    config.scale = 2.5;
    document.gestureConfigChanged (config);
    deliverPendingMessages();
    document.setChangedFlag (false);

    RecordingListener listener ("L", log);
    document.addDocumentListener (&listener);
    log.clear();

    const ChordPlexAssignment assignment (1, 2, 3, 4, 5, 6);
    document.setChordPlexAssignment (id, assignment);
    EXPECT_TRUE (document.hasChangedSinceSaved()); // on the message thread, at once
    auto expected = config;
    expected.channel = GestureConfig::chordPlexChannel;
    EXPECT_EQ (document.getGestureConfig (id), expected);
    EXPECT_FALSE (document.hasChordPlexAssignment (id)); // no destination yet

    // Cleared again so that the destination setter has to set the flag itself.
    document.setChangedFlag (false);
    document.setChordPlexDestination (id, ChordPlexDestination (7, 8, 9, 10, 11));
    EXPECT_TRUE (document.hasChangedSinceSaved());
    EXPECT_TRUE (document.hasChordPlexAssignment (id));
    deliverPendingMessages();
    EXPECT_TRUE (document.hasChangedSinceSaved());
    EXPECT_EQ (listener.count ("changed"), 2);
    EXPECT_EQ (listener.count ("active"), 2);

    // The same record again: nothing; an empty one removes it and keeps channel 18.
    log.clear();
    document.setChordPlexAssignment (id, assignment);
    deliverPendingMessages();
    EXPECT_TRUE (log.empty());

    document.setChordPlexAssignment (id, {});
    deliverPendingMessages();
    EXPECT_EQ (listener.count ("changed"), 1);
    EXPECT_FALSE (document.hasChordPlexAssignment (id));
    // The channel 5 from before the assignment does not come back.
    EXPECT_EQ (document.getGestureConfig (id).channel, GestureConfig::chordPlexChannel);

    // Clearing what is not stored, or naming no real gesture, changes nothing.
    log.clear();
    document.setChordPlexAssignment (id, {});
    document.setChordPlexAssignment (0x999, assignment);
    document.setChordPlexDestination (0, ChordPlexDestination (1, 1, 1, 1, 1));
    deliverPendingMessages();
    EXPECT_TRUE (log.empty());
    // The ChordPlex setters changed the stored channel without going through the undo history, so
    // the 10 units all belong to the first gestureConfigChanged.
    EXPECT_EQ (document.getUndoManager().getNumberOfUnitsTakenUpByStoredCommands(), 10); // only the edit above
}

// The stack calls these from its own threads: the changed flag and the
// listeners must only be touched later, on the message thread.
TEST_F (DocumentTest, chordPlexSettersFromAnotherThreadNotifyOnTheMessageThread)
{
    RecordingListener listener ("L", log);
    document.addDocumentListener (&listener);
    log.clear();

    // Starts true and is combined with and, so a single call on a wrong thread keeps it false for
    // good.
    bool calledOnMessageThread = true;
    listener.onChanged = [&]
    { calledOnMessageThread = calledOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread(); };

    std::thread stackThread (
        [this]
        {
            for (int slot = 0; slot < numGestureSlots; ++slot)
            {
                const auto id = getGestureIdForSlot (slot);
                document.setChordPlexAssignment (id, ChordPlexAssignment (1, (std::uint32_t)slot, 0, 128, 0, 127));
                document.setChordPlexDestination (id, ChordPlexDestination (1, 2, 0, 3, (std::uint32_t)slot));
            }
        });
    stackThread.join();

    // The thread has finished all 80 calls, but no message has been delivered yet, so the flag
    // must still be clear.
    EXPECT_FALSE (document.hasChangedSinceSaved());
    // 40 slots with two setters each give 80 pairs. Waiting for the active calls is enough,
    // because the changed call of each pair comes first.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.count ("active") == 80; }));
    EXPECT_TRUE (calledOnMessageThread);
    EXPECT_EQ (listener.count ("changed"), 80);
    EXPECT_TRUE (document.hasChangedSinceSaved());
    for (int slot = 0; slot < numGestureSlots; ++slot)
        EXPECT_TRUE (document.hasChordPlexAssignment (getGestureIdForSlot (slot)));
}

TEST_F (DocumentTest, smoothingMovesPartOfTheWay)
{
    struct Case
    {
        int smoothing;
        double newValue, oldValue, expected;
    };
    // The value moves 1 / (smoothing + 1) of the way from old to new: with 3, 0.2 + 0.4 / 4 = 0.3,
    // and with 1, 1 - 2 / 2 = 0. Zero and negative settings take the new value whole, and for -1
    // that formula would divide by zero.
    const Case cases[] = {{0, 0.6, 0.2, 0.6}, {-1, 0.6, 0.2, 0.6}, {3, 0.6, 0.2, 0.3}, {1, -1.0, 1.0, 0.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.smoothing);
        document.setSmoothing (c.smoothing);
        EXPECT_DOUBLE_EQ (document.smoothValue (c.newValue, c.oldValue), c.expected);
    }
}

TEST_F (DocumentTest, iterationRunsInIdOrder)
{
    std::vector<GestureId> ids;
    // The visiting order is checked as a whole and at its ends: 40 ids in ascending order, from
    // 0x111 to 0xA22.
    document.forEachOscPath ([&] (GestureId id, const juce::String&) { ids.push_back (id); });
    ASSERT_EQ (ids.size(), 40u);
    EXPECT_TRUE (std::is_sorted (ids.begin(), ids.end()));
    EXPECT_EQ (ids.front(), 0x111u);
    EXPECT_EQ (ids.back(), 0xA22u);
}
