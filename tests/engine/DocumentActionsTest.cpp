/*
 * Tests that edits to a document can be undone and redone, and what each of them shows to the
 * outside. An edit goes through the document's undo manager, raises the refresh count at once and
 * posts a change message, which reaches the listener only when the queue is delivered. Tests
 * therefore edit, deliver, count the notifications and repeat this for undo and redo. The fixture
 * supplies a document with a listener attached and an empty log.
 */
#include "tests/engine/DocumentTestSupport.h"

using namespace vimo;
using namespace vimo::test;

namespace
{
struct DocumentActionsTest : testing::Test
{
    void SetUp() override
    {
        // Messages left by earlier tests go out before the listener is attached, and the clear
        // drops the log entry that attaching makes.
        deliverPendingMessages();
        document.addDocumentListener (&listener);
        log.clear();
    }
    void TearDown() override { AccessPoints::reset(); }

    // Delivers the messages and returns how many change notifications came.
    int changesDelivered()
    {
        deliverPendingMessages();
        const int n = listener.count ("changed");
        // Each call reports only what came since the previous one.
        log.clear();
        return n;
    }

    // The order of these members matters: the listener uses the log and the document keeps a
    // pointer to the listener, so the document must be destroyed first, which reverse declaration
    // order ensures.
    std::vector<std::string> log;
    RecordingListener listener{"L", log};
    CommandRefreshCounter refreshes;
    VimoDocument document;
    juce::UndoManager& undo = document.getUndoManager();
    const GestureId id = handRight | opennessClosed | gestureRoll;
};
} // namespace

TEST_F (DocumentActionsTest, configurationEditUndoesAndRedoes)
{
    const auto original = document.getGestureConfig (id);
    auto edited = original;
    edited.curve = 12.5;

    document.gestureConfigChanged (edited);
    EXPECT_EQ (document.getGestureConfig (id), edited);
    EXPECT_TRUE (document.hasChangedSinceSaved());
    // The refresh has happened before any message is delivered, while the notification waits for
    // the queue.
    EXPECT_EQ (refreshes.count, 1);
    EXPECT_EQ (changesDelivered(), 1);

    // With the flag cleared, the check after the undo shows that undo marks the document as
    // changed by itself.
    document.setChangedFlag (false);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (document.getGestureConfig (id), original);
    EXPECT_TRUE (document.hasChangedSinceSaved());
    EXPECT_EQ (refreshes.count, 2);
    EXPECT_EQ (changesDelivered(), 1);

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (document.getGestureConfig (id), edited);
    EXPECT_EQ (refreshes.count, 3);
    EXPECT_EQ (changesDelivered(), 1);
}

TEST_F (DocumentActionsTest, equalOrForeignConfigurationAddsNoTransaction)
{
    document.gestureConfigChanged (document.getGestureConfig (id));
    document.gestureConfigChanged (GestureConfig()); // id 0
    GestureConfig noSuchGesture (3, opennessOpen, gestureRoll);
    document.gestureConfigChanged (noSuchGesture);
    GestureConfig fieldsMixedUp (handLeft | opennessOpen, 0, gesturePresence); // or-s to a real id
    // The fields are checked as well as the combined id: this one matches a stored gesture by id,
    // but its hand field holds two parts, and storing it would damage the entry read back below.
    document.gestureConfigChanged (fieldsMixedUp);

    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (document.getGestureConfig (handLeft | opennessOpen | gesturePresence).hand, handLeft);
    EXPECT_EQ (changesDelivered(), 0);
    EXPECT_EQ (refreshes.count, 0);
}

TEST_F (DocumentActionsTest, oscPathIsNormalisedWhenStored)
{
    struct Case
    {
        const char* given;
        juce::String stored;
    };
    const Case cases[] = {
        {"  my/path  ", "/my/path"},
        {"/a", "/a"},
        {"   ", getDefaultOscPath (id)},
        {"", getDefaultOscPath (id)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        VimoDocument d;
        // A different path first makes the blank cases a real change and gives undo a value to
        // return to.
        d.setOscPath (id, "/something/else");
        d.setOscPath (id, c.given);
        EXPECT_EQ (d.getOscPath (id), c.stored);
        d.getUndoManager().undo();
        EXPECT_EQ (d.getOscPath (id), "/something/else");
        d.getUndoManager().redo();
        EXPECT_EQ (d.getOscPath (id), c.stored);
    }
}

TEST_F (DocumentActionsTest, oscPathEditThatNormalisesToTheStoredPathChangesNothing)
{
    document.setOscPath (id, "/x");
    document.setOscPath (id, "/x"); // exactly equal: no transaction
    (void)changesDelivered();
    const int refreshesBefore = refreshes.count;
    document.setChangedFlag (false);

    document.setOscPath (id, " x "); // different text, same stored path: a transaction that does nothing
    EXPECT_TRUE (undo.canUndo());
    EXPECT_EQ (changesDelivered(), 0);
    EXPECT_FALSE (document.hasChangedSinceSaved());

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (document.getOscPath (id), "/x");
    EXPECT_EQ (changesDelivered(), 0);
    EXPECT_EQ (refreshes.count, refreshesBefore);

    // The second undo already reaches the first edit, since the repeated "/x" added no transaction
    // between them.
    ASSERT_TRUE (undo.undo()); // the first edit
    EXPECT_EQ (document.getOscPath (id), getDefaultOscPath (id));
    EXPECT_FALSE (undo.canUndo());
    // Id 0 names no gesture, so nothing is recorded.
    document.setOscPath (0, "/ignored");
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (DocumentActionsTest, resetOscPathsRestoresDefaultsAndUndoRestoresTheMap)
{
    document.resetOscPaths(); // everything already default: recorded, but silent
    EXPECT_TRUE (undo.canUndo());
    EXPECT_EQ (changesDelivered(), 0);
    EXPECT_EQ (refreshes.count, 0);

    const GestureId other = handLeft | opennessOpen | gesturePresence;
    document.setOscPath (id, "/one");
    document.setOscPath (other, "/two");
    (void)changesDelivered();

    // Two paths change, but in one transaction with one notification, so a single undo brings both
    // back.
    document.resetOscPaths();
    EXPECT_EQ (document.getOscPath (id), getDefaultOscPath (id));
    EXPECT_EQ (document.getOscPath (other), getDefaultOscPath (other));
    EXPECT_EQ (changesDelivered(), 1);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (document.getOscPath (id), "/one");
    EXPECT_EQ (document.getOscPath (other), "/two");
    EXPECT_EQ (changesDelivered(), 1);

    ASSERT_TRUE (undo.redo()); // the flag stays set, so the redo notifies too
    EXPECT_EQ (document.getOscPath (id), getDefaultOscPath (id));
    EXPECT_EQ (changesDelivered(), 1);
}

TEST_F (DocumentActionsTest, boundariesUndoRestoresAllTwelve)
{
    const auto before = document.getRightHandBoundaries();

    document.setRightHandBoundaries (before.values[0], before.values[1], before.values[2], before.values[3],
                                     before.values[4], before.values[5], before.values[6], before.values[7],
                                     before.values[8], before.values[9], before.values[10], before.values[11]);
    EXPECT_TRUE (undo.canUndo()); // always recorded
    EXPECT_EQ (changesDelivered(), 0);
    EXPECT_FALSE (document.hasChangedSinceSaved());

    auto after = before;
    after.values[HandBoundaries::maxZ] = 250.0;
    document.setHandBoundaries (handRight, after);
    EXPECT_EQ (document.getRightMaxZ(), 250.0);
    EXPECT_EQ (document.getLeftHandBoundaries(), HandBoundaries::getDefault());
    EXPECT_EQ (changesDelivered(), 1);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (document.getRightHandBoundaries(), before);
    EXPECT_EQ (changesDelivered(), 1);
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (document.getRightHandBoundaries(), after);
    EXPECT_EQ (changesDelivered(), 1);

    // NaN always counts as a change, so it is recorded and undone like any value.
    auto withNaN = before;
    withNaN.values[HandBoundaries::minX] = std::numeric_limits<double>::quiet_NaN();
    document.setHandBoundaries (handLeft, withNaN);
    // NaN is unequal even to itself, so isnan is needed here.
    EXPECT_TRUE (std::isnan (document.getLeftMinX()));
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (document.getLeftMinX(), 0.0);
}

TEST_F (DocumentActionsTest, historyKeepsAboutThreeThousandEdits)
{
    auto config = document.getGestureConfig (id);
    // Each attack value differs from the one before, so each round is recorded. The history holds
    // 3000 of these edits and the 3001st pushes out the oldest. Undoing then walks back from 3001
    // to 1 and stops there, not at the default.
    for (int i = 1; i <= 3001; ++i)
    {
        config.attack = (std::uint32_t)i;
        document.gestureConfigChanged (config);
    }

    int undone = 0;
    while (undo.undo())
        ++undone;

    EXPECT_EQ (undone, 3000);
    EXPECT_EQ (document.getGestureConfig (id).attack, 1u); // the first edit can no longer be undone
}
