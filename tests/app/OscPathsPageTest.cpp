/*
 * Tests the page on which the OSC path of each gesture is edited, together with the VimoDocument
 * that stores the paths. The fixture makes its document the current one, and refresh() copies the
 * document's paths into the editors. Commits run the other way: a test sets an editor's text and
 * calls the page's handler, then looks at the document and counts undo steps. After a change in
 * the document, refresh() has to be called before the editors are read.
 */
#include "app/OscPathsComponent.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimo;

// The page over one current document, refreshed as the application does it.
struct OscPathsPage : testing::Test
{
    // The page member is built before this runs, so its editors must find their default texts
    // without this document.
    void SetUp() override { AccessPoints::setDocument (&document); }
    void TearDown() override { AccessPoints::setDocument (nullptr); }

    void refresh()
    {
        document.forEachOscPath (
            [this] (GestureId id, const juce::String& path)
            {
                // An id without an editor is skipped.
                if (auto* editor = page.getEditorForGesture (id))
                    editor->setText (path, true);
            });
    }

    OscPathsInnerComponent& inner()
    {
        // The reference is only valid if the viewport shows an OscPathsInnerComponent; another
        // component would make the cast null.
        return *dynamic_cast<OscPathsInnerComponent*> (page.getViewport().getViewedComponent());
    }

    // Counts by undoing everything, then redoes it all so that the document ends as it was. The
    // editors are not updated, and the history must have been cleared beforehand for the number to
    // mean a single action.
    int undoSteps()
    {
        int steps = 0;
        auto& undo = document.getUndoManager();
        while (undo.canUndo() && undo.undo())
            ++steps;
        while (undo.canRedo() && undo.redo())
            ;
        return steps;
    }

    VimoDocument document;
    OscPathsComponent page;
};

TEST_F (OscPathsPage, fortyEditorsStartOnTheDefaultsAndUnknownIdsHaveNone)
{
    int editors = 0;
    // Forty slots are ten groups with two hand states and two hands each.
    for (int slot = 0; slot < 40; ++slot)
    {
        const auto id = getGestureIdForSlot (slot);
        auto* editor = page.getEditorForGesture (id);
        ASSERT_NE (editor, nullptr) << id;
        EXPECT_EQ (editor->getText(), getDefaultOscPath (id));
        EXPECT_EQ (inner().getGestureForEditor (*editor), id);
        ++editors;
    }
    EXPECT_EQ (page.getEditorForGesture (0x111)->getText(), "/left/open/present");
    EXPECT_EQ (page.getEditorForGesture (0xA22)->getText(), "/right/closed/yaw");
    // Read in hex, an id is group, state and hand: 1 to A, then 1 open or 2 closed, then 1 left or
    // 2 right. These ids have a zero digit, a group of B, or one digit too many.
    for (GestureId bad : {0, 0x100, 0x110, 0x101, 0xB11, 0x1011})
        EXPECT_EQ (page.getEditorForGesture (bad), nullptr) << bad;

    // Tab order: left open, right open, left closed, right closed, group by group.
    EXPECT_EQ (page.getEditorForGesture (0x211)->getExplicitFocusOrder(), 5);
    EXPECT_EQ (page.getEditorForGesture (0x212)->getExplicitFocusOrder(), 6);
    EXPECT_EQ (page.getEditorForGesture (0x221)->getExplicitFocusOrder(), 7);
    EXPECT_EQ (page.getEditorForGesture (0x222)->getExplicitFocusOrder(), 8);
}

TEST_F (OscPathsPage, eachCommitIsOneUndoStepAndTheDocumentNormalisesWhatIsTyped)
{
    struct Case
    {
        juce::String typed, stored;
        bool viaFocusLoss;
        int steps;
    };
    // 1100 characters with the slash, which must be stored without being cut.
    const auto longPath = "/" + juce::String::repeatedString ("x", 1099);
    const auto nonAscii = juce::String::fromUTF8 ("/h\xc3\xa4nd/\xe6\x97\xa5");
    // The order matters, since each case starts from the path the one before it stored: the second
    // is unchanged only because the first left "/moved". Surrounding spaces are removed, a missing
    // slash is added, and empty text brings back the default.
    const Case cases[] = {
        {"  moved  ", "/moved", false, 1},         {"/moved", "/moved", true, 0}, // unchanged text commits nothing
        {"", getDefaultOscPath (0x311), false, 1}, {longPath, longPath, true, 1}, {nonAscii, nonAscii, false, 1},
    };
    auto* editor = page.getEditorForGesture (0x311);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.substring (0, 20));
        document.getUndoManager().clearUndoHistory();
        // No change message is sent, so the commit can only come from the handler called next.
        editor->setText (c.typed, false);
        if (c.viaFocusLoss)
            inner().textEditorFocusLost (*editor);
        else
            inner().textEditorReturnKeyPressed (*editor);
        EXPECT_EQ (document.getOscPath (0x311), c.stored);
        // The count ends with a redo, so the committed path is back in place for the refresh
        // below.
        EXPECT_EQ (undoSteps(), c.steps);
        refresh();
        EXPECT_EQ (editor->getText(), c.stored);
    }
}

TEST_F (OscPathsPage, defaultsIsOneUndoStepAndUndoBringsTheEditedPathsBack)
{
    document.setOscPath (0x111, "/a");
    document.setOscPath (0xA22, "/b");
    // Otherwise the two edits above would count as undo steps of their own.
    document.getUndoManager().clearUndoHistory();

    page.getDefaultsButton().triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the document
    // changes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    refresh();
    EXPECT_EQ (page.getEditorForGesture (0x111)->getText(), "/left/open/present");
    EXPECT_EQ (page.getEditorForGesture (0xA22)->getText(), "/right/closed/yaw");
    // Both changed paths are reset in a single step, which is why the one undo below brings back
    // "/a" and "/b" together.
    EXPECT_EQ (undoSteps(), 1);

    document.getUndoManager().undo();
    refresh();
    EXPECT_EQ (page.getEditorForGesture (0x111)->getText(), "/a");
    EXPECT_EQ (page.getEditorForGesture (0xA22)->getText(), "/b");
}

TEST_F (OscPathsPage, widerWindowsWidenTheEditorsAndTheContentOnlyScrollsVertically)
{
    EXPECT_EQ (page.getViewport().getBounds(), juce::Rectangle<int> (20, 28, 660, 384));
    // The content is 968 high in a viewport of 384, so it scrolls vertically; its width of 652
    // stays inside the viewport's 660.
    EXPECT_EQ (inner().getBounds(), juce::Rectangle<int> (0, 0, 652, 968));
    EXPECT_EQ (page.getOkButton().getPosition(), juce::Point<int> (266, 432));
    EXPECT_EQ (page.getDefaultsButton().getPosition(), juce::Point<int> (350, 432));

    const int narrow = page.getEditorForGesture (0x111)->getWidth();
    page.setSize (900, 600);
    // A wider page gives each editor more room but leaves the content's height as it was.
    EXPECT_EQ (page.getEditorForGesture (0x111)->getWidth(), narrow + 100);
    EXPECT_EQ (inner().getHeight(), 968);
    EXPECT_FALSE (page.getViewport().isHorizontalScrollBarShown());
}

} // namespace
