/*
 * Opens a dialog over a parent window and checks its size, its position and which keys hide it.
 * The fixture makes the parent, each test makes its own dialog around a text editor page, and key
 * presses go straight to keyPressed. Hiding happens through a posted message, so tests pump
 * messages before expecting a change in visibility.
 */
#include "app/VimoDialog.h"

#include "tests/support/DisplayGuard.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{

class DialogWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The macro returns from SetUp when it skips, so no window is created without a display.
        VIMO_REQUIRE_DISPLAY();
        parent = std::make_unique<juce::DocumentWindow> ("parent", juce::Colours::black, 0, true);
        parent->setBounds (300, 200, 640, 480);
        parent->setVisible (true);
    }

    // Returns the page, owned by the dialog.
    juce::TextEditor* makeDialog (int width, int height)
    {
        auto* page = new juce::TextEditor ("page");
        page->setSize (300, 200);
        // Zero sizes let the page's 300 by 200 decide. A second call deletes the earlier dialog
        // with its page, so older page pointers go stale.
        dialog = std::make_unique<vimo::VimoDialog> (page, parent.get(), width, height, 5);
        return page;
    }

    juce::Rectangle<int> contentSize() const { return dialog->getContentComponent()->getBounds().withZeroOrigin(); }

    // Declared first so the dialog is destroyed before its parent.
    std::unique_ptr<juce::DocumentWindow> parent;
    std::unique_ptr<vimo::VimoDialog> dialog;
};

TEST_F (DialogWindow, takesThePageSizeOrTheGivenOne)
{
    makeDialog (0, 0);
    EXPECT_EQ (contentSize(), juce::Rectangle<int> (300, 200));
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_FALSE (dialog->isResizable());

    makeDialog (720, 710);
    EXPECT_EQ (contentSize(), juce::Rectangle<int> (720, 710));
}

TEST_F (DialogWindow, opensCentredOnItsParent)
{
    makeDialog (0, 0);
    // Halving an odd size can move a centre by a pixel, hence the tolerance.
    EXPECT_LE (dialog->getBounds().getCentre().getDistanceFrom (parent->getBounds().getCentre()), 1);
}

TEST_F (DialogWindow, escapeReturnAndCommandWHideItAndThePageKeepsItsState)
{
    auto* page = makeDialog (0, 0);
    page->setText ("kept");

    for (const auto& key : {juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey),
                            juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0)})
    {
        SCOPED_TRACE (key.getTextDescription());
        vimo::VimoDialog::showDialog (dialog.get());
        ASSERT_TRUE (dialog->isVisible());

        EXPECT_TRUE (dialog->keyPressed (key, page));
        // It hides on its own message, after the key event.
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return ! dialog->isVisible(); }));
    }

    vimo::VimoDialog::showDialog (dialog.get());
    EXPECT_EQ (dialog->getContentComponent(), page);
    EXPECT_EQ (page->getText(), "kept");
}

TEST_F (DialogWindow, otherKeysGoOnToTheNextListener)
{
    auto* page = makeDialog (0, 0);
    vimo::VimoDialog::showDialog (dialog.get());
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('a'), page));
    // The same letter without the command modifier must not hide it.
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('w'), page));
    // Gives a wrongly posted hide time to arrive.
    vimo::test::pumpMessages (30);
    EXPECT_TRUE (dialog->isVisible());
}

} // namespace
