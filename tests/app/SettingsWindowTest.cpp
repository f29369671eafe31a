/*
 * Drives the settings page inside a real dialog with simulated mouse drags and button clicks, and
 * checks what reaches the document. The fixture connects the page, its dialog and one current
 * document, and the tests then read results from the document and its undo history. Messages have
 * to be pumped after showing or clicking, because JUCE delivers part of that work later through
 * its message loop.
 */
#include "app/SettingsComponent.h"
#include "app/VimoDialog.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"

#include "tests/support/DisplayGuard.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimo;

// The page in its own dialog on screen, over one current document.
struct SettingsWindow : testing::Test
{
    void SetUp() override
    {
        VIMO_REQUIRE_DISPLAY();
        AccessPoints::setDocument (&document);
        page = new SettingsComponent();
        dialog = std::make_unique<VimoDialog> (page, nullptr, 0, 0, juce::DocumentWindow::closeButton);
        VimoDialog::showDialog (dialog.get());
        page->updateFromDocument (&document);
        test::pumpMessages (30);
        // Must follow the update and the pump, so that steps recorded while the page opens are
        // gone. The drag test ends by expecting nothing left to undo.
        document.getUndoManager().clearUndoHistory();
    }
    void TearDown() override
    {
        // The dialog goes first, while the document is still alive and still current.
        dialog.reset();
        AccessPoints::setDocument (nullptr);
    }

    // One press, a few moves and a release, as the mouse delivers them.
    void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        auto event = [&] (juce::Point<float> at, juce::ModifierKeys mods, bool dragged)
        {
            return juce::MouseEvent (source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, from, now,
                                     1, dragged);
        };
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        target.mouseDown (event (from, down, false));
        // Four moves at a quarter, half, three quarters and the full distance, so a drag recorded
        // per move would leave four undo steps instead of one.
        for (int step = 1; step <= 4; ++step)
            target.mouseDrag (event (from + (to - from) * ((float)step / 4.0f), down, true));
        target.mouseUp (event (to, {}, true));
    }

    VimoDocument document;
    SettingsComponent* page = nullptr;
    std::unique_ptr<VimoDialog> dialog;
};

TEST_F (SettingsWindow, eachDragOfABoundaryThumbIsOneUndoStepForTheWholeHand)
{
    auto& upDown = page->boundarySlider (SettingsComponent::left, SettingsComponent::y);
    // The slider ends at 100 while the document starts at 400, so the limits below are in the
    // document's units and not the slider's.
    ASSERT_DOUBLE_EQ (upDown.getMaxValue(), 100.0);
    const float y = (float)upDown.getHeight() / 2.0f;
    const float right = (float)upDown.getWidth() - 4.0f;

    drag (upDown, {right, y}, {(float)upDown.getWidth() / 2.0f, y});
    EXPECT_LT (document.getLeftMaxY(), 400.0);
    EXPECT_GT (document.getLeftMaxY(), 100.0);
    const double afterFirst = document.getLeftMaxY();

    auto& roll = page->boundarySlider (SettingsComponent::left, SettingsComponent::roll);
    drag (roll, {4.0f, y}, {40.0f, y});
    EXPECT_GT (document.getLeftMinRoll(), 0.0);
    EXPECT_EQ (document.getLeftMaxY(), afterFirst);

    auto& undo = document.getUndoManager();
    // Undo runs backwards: the first takes back only the roll, the second restores 400.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (document.getLeftMinRoll(), 0.0);
    EXPECT_EQ (document.getLeftMaxY(), afterFirst);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (document.getLeftMaxY(), 400.0);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (SettingsWindow, aHostTypedAndLeftWithOkIsStoredAsTheEditorLosesFocus)
{
    page->oscHost.grabKeyboardFocus();
    if (! page->oscHost.hasKeyboardFocus (false))
        GTEST_SKIP() << "the display gives no keyboard focus";
    page->oscHost.setText ("typed.host", false);
    page->okButton.triggerClick();
    // triggerClick only posts a message, so the click takes effect during this pump.
    test::pumpMessages (30);
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (document.getOscHostname(), "typed.host");
}

} // namespace
