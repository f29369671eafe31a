/*
 * Checks what a MainWindow passes on to its live view: the view flags, the window's visibility and
 * the frame rate limits. The fixture registers stored settings in a temporary folder, and open()
 * then builds a window and returns the view inside it. The tests change the window or the settings
 * and read the result back from the view.
 */
#include "app/MainWindow.h"
#include "app/StoredSettings.h"
#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "ui/MainComponent.h"

#include "tests/app/DisplayGuard.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using View = vimo::GesturesViewComponent;

// The live view's render thread never reads the window: the window hands it
// the "View" menu's flags and its own visibility as one value.
class MainWindowLiveView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIMO_REQUIRE_DISPLAY();
        settings = std::make_unique<vimo::StoredSettings> (folder.file ("VIMO.settings"));
        vimo::AccessPoints::setStoredSettings (settings.get());
    }

    void TearDown() override
    {
        // The window goes first, while the access points, settings and queue it was opened with
        // still exist.
        window.reset();
        vimo::AccessPoints::reset();
    }

    // The returned view belongs to the window, so the reference dies with it. The assignment
    // builds the new window before deleting the old one; call window.reset() first where the old
    // one must be gone.
    View& open()
    {
        window = std::make_unique<vimo::MainWindow> (queue);
        return *window->getContent()->getGesturesView();
    }

    // Members are destroyed in reverse order, so the settings go before the folder that holds
    // their file.
    vimo::test::TemporaryFolder folder;
    std::unique_ptr<vimo::StoredSettings> settings;
    vimo::GestureQueue queue;
    std::unique_ptr<vimo::MainWindow> window;
};

TEST_F (MainWindowLiveView, viewHearsEveryFlagAndTheWindowsVisibility)
{
    auto& view = open();
    EXPECT_EQ (view.getViewFlags(), View::allViewFlags);

    struct Case
    {
        void (vimo::MainWindow::*set) (bool) noexcept;
        int flag;
    };
    for (auto c : {Case{&vimo::MainWindow::setHandsVisible, View::showHands},
                   Case{&vimo::MainWindow::setGridLinesVisible, View::showGridLines},
                   Case{&vimo::MainWindow::setDataInputVisible, View::showDataInput},
                   Case{&vimo::MainWindow::setDataOutputVisible, View::showDataOutput},
                   Case{&vimo::MainWindow::setGesturesLegendVisible, View::showGesturesLegend}})
    {
        (window.get()->*c.set) (false);
        // Comparing the whole value shows that no other bit moved and that the previous round put
        // its own flag back.
        EXPECT_EQ (view.getViewFlags(), View::allViewFlags & ~c.flag) << c.flag;
        (window.get()->*c.set) (true);
    }

    // Visibility is one more bit in the same value, and the menu flags keep their state while the
    // window is hidden.
    window->setVisible (false);
    EXPECT_EQ (view.getViewFlags(), View::allViewFlags & ~View::mainWindowShown);
    window->setVisible (true);
    EXPECT_EQ (view.getViewFlags(), View::allViewFlags);
}

TEST_F (MainWindowLiveView, backgroundFrameRateFollowsTheStoredPreference)
{
    auto& view = open();
    EXPECT_EQ (view.getFrameRateLimiter().getBackgroundPeriod(), 33) << "no key: not limited";

    settings->getProperties()->setValue ("limitBackgroundFPS", true);
    // The preference is applied to the open view here: the background period goes from 33 to 250
    // while the foreground stays at 33.
    window->updateFrameRate();
    EXPECT_EQ (view.getFrameRateLimiter().getForegroundPeriod(), 33);
    EXPECT_EQ (view.getFrameRateLimiter().getBackgroundPeriod(), 250);

    window.reset();
    EXPECT_EQ (open().getFrameRateLimiter().getBackgroundPeriod(), 250) << "read again when the view is made";
}

} // namespace
