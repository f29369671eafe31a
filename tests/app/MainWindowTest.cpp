/*
 * Opens real MainWindow objects on a temporary settings file and checks how layout, visibility,
 * full screen and title are restored and saved. A typical test writes keys through properties(),
 * calls open(), and may then close the window with window.reset() to look at the stored keys or at
 * a second window. Clamping of stored window states and the recent files menu are tested through
 * static functions, without a window. The last tests follow the window's flags and frame rate into
 * the live view.
 */
#include "app/MainWindow.h"
#include "app/StoredSettings.h"
#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "ui/MainComponent.h"

#include "tests/support/DisplayGuard.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using vimo::MainWindow;
using View = vimo::GesturesViewComponent;

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIMO_REQUIRE_DISPLAY();
        settings = std::make_unique<vimo::StoredSettings> (folder.file ("VIMO.settings"));
        vimo::setStoredSettings (settings.get());
    }

    // The order matters: the window closes while its settings are still registered, and the
    // registered pointer is cleared before the settings object itself is destroyed with the
    // fixture.
    void TearDown() override
    {
        window.reset();
        vimo::AccessPoints::reset();
        vimo::setStoredSettings (nullptr);
    }

    juce::PropertiesFile& properties() { return *settings->getProperties(); }

    // Replaces the window held by the fixture, but the new one is constructed before the old one
    // is deleted. Tests that hand a layout from one window to the next therefore call
    // window.reset() in between.
    MainWindow& open()
    {
        window = std::make_unique<MainWindow> (queue);
        return *window;
    }

    // Declared first and so destroyed last, after the settings whose file lies in it.
    vimo::test::TemporaryFolder folder;
    std::unique_ptr<vimo::StoredSettings> settings;
    vimo::GestureQueue queue;
    std::unique_ptr<MainWindow> window;
};

TEST_F (MainWindowTest, withoutAnyKeyItOpensCentredVisibleWithEverythingShown)
{
    auto& w = open();

    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.getName(), "VIMO");
    ASSERT_NE (w.getContent(), nullptr);
    // 1280 by 720 is the size of the content, so the window with its frame may be larger.
    EXPECT_EQ (w.getContent()->getWidth(), 1280);
    EXPECT_EQ (w.getContent()->getHeight(), 720);

    // Takes the display the window is on, without the parts kept for task or menu bars.
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (w.getBounds())->userArea;
    // One pixel of slack, since halving an odd width or height rounds.
    EXPECT_LE (w.getBounds().getCentre().getDistanceFrom (screen.getCentre()), 1);

    EXPECT_TRUE (w.isConfigPanelVisible());
    EXPECT_TRUE (w.isConfigLegendVisible());
    EXPECT_FALSE (w.isConfigPanelCompact());
    EXPECT_TRUE (w.isLiveViewVisible());
    for (bool flag : {w.isGesturesLegendVisible(), w.isGridLinesVisible(), w.isDataInputVisible(),
                      w.isDataOutputVisible(), w.isHandsVisible()})
        EXPECT_TRUE (flag);
}

TEST_F (MainWindowTest, restoresBoundsPreferringTheLastWindowedState)
{
    properties().setValue ("mainWindowState", "100 120 900 600");
    EXPECT_EQ (open().getBounds(), juce::Rectangle<int> (100, 120, 900, 600));
    window.reset();

    // Written again so that the second half does not depend on what the closed window left under
    // this key. With both keys present, the last windowed state wins.
    properties().setValue ("mainWindowState", "100 120 900 600");
    properties().setValue ("mainWindowLastNonFullscreenState", "50 60 800 500");
    EXPECT_EQ (open().getBounds(), juce::Rectangle<int> (50, 60, 800, 500));
}

TEST_F (MainWindowTest, unusableStateLeavesTheWindowWhereItWasMade)
{
    properties().setValue ("mainWindowState", "garbage -- 12");
    auto& w = open();
    EXPECT_TRUE (w.isVisible());
    // The default content is 1280 wide, and a frame can only add to that.
    EXPECT_GE (w.getWidth(), 1280);
}

// clampWindowState works on text and a rectangle alone, so this test needs neither the fixture nor
// a display.
TEST (MainWindowState, storedStatesAreClampedToTheDisplays)
{
    const juce::Rectangle<int> screen (0, 0, 1600, 1000);
    struct Case
    {
        const char* stored;
        const char* clamped;
    };
    // The size is limited first, then the position is moved until the window fits. For "1500 900
    // 800 600" on 1600 by 1000, x becomes 1600 - 800 = 800 and y becomes 1000 - 600 = 400. The
    // "fs" prefix survives, a frame part with an absurd value is dropped while the rectangle
    // stays, and text without a usable rectangle comes back unchanged.
    const Case cases[] = {
        {"100 120 900 600", "100 120 900 600"},
        {"0 0 25000 25000", "0 0 1600 1000"},
        {"fs 10 10 99999999999 50", "fs 0 10 1600 50"},
        {"-90000 -90000 800 600", "0 0 800 600"},
        {"1500 900 800 600", "800 400 800 600"},
        {"100 100 800 600 frame 37 0 0 0", "100 100 800 600 frame 37 0 0 0"},
        {"100 100 800 600 frame 2147483647 0 0 0", "100 100 800 600"},
        {"garbage -- 12", "garbage -- 12"},
        {"0 0 0 0", "0 0 0 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::clampWindowState (c.stored, screen), juce::String (c.clamped)) << c.stored;

    // Without any display only the sane maximum holds.
    EXPECT_EQ (MainWindow::clampWindowState ("0 0 25000 25000", {}), "0 0 16384 16384");
}

TEST_F (MainWindowTest, aHugeStoredWindowOpensWithinTheScreen)
{
    properties().setValue ("mainWindowState", "0 0 25000 25000");
    auto& w = open();
    // The bounding box of all displays' usable areas, so the test also holds with several screens.
    const auto screens = juce::Desktop::getInstance().getDisplays().getRectangleList (true).getBounds();
    EXPECT_TRUE (screens.contains (w.getBounds())) << w.getBounds().toString() << " in " << screens.toString();
}

TEST_F (MainWindowTest, savedLayoutComesBackInTheNextWindow)
{
    auto& w = open();
    // Each value from here on differs from what a window without stored keys shows, so finding it
    // again in the second window proves that it was stored.
    w.setBounds (40, 50, 700, 400);
    w.setConfigPanelVisible (false);
    w.setConfigPanelLayout (true, 2);
    w.setGridLinesVisible (false);
    w.setHandsVisible (false);
    w.setVisible (false);
    window.reset();

    // The fallbacks are the opposite of the expected values, so a missing key fails as well.
    EXPECT_FALSE (properties().getBoolValue ("mainWindowNativeFullscreen", true));
    EXPECT_FALSE (properties().getBoolValue ("mainWindowVisible", true));
    EXPECT_TRUE (properties().getBoolValue ("midiOutputVisible", false));

    auto& again = open();
    EXPECT_EQ (again.getBounds(), juce::Rectangle<int> (40, 50, 700, 400));
    EXPECT_FALSE (again.isVisible());
    EXPECT_FALSE (again.isConfigPanelVisible());
    EXPECT_TRUE (again.isConfigPanelCompact());
    EXPECT_FALSE (again.isGridLinesVisible());
    EXPECT_FALSE (again.isHandsVisible());
    // Not touched above, so it must still have its default.
    EXPECT_TRUE (again.isDataOutputVisible());
}

TEST_F (MainWindowTest, titleAndMinimumSize)
{
    auto& w = open();
    w.setDocumentTitle ("");
    // An empty document title also leaves out the " - " separator.
    EXPECT_EQ (w.getName(), "VIMO");
    w.setDocumentTitle ("Live Set *");
    EXPECT_EQ (w.getName(), "VIMO - Live Set *");

    // The window system enforces the limits; the window states them.
    juce::BorderSize<int> frame;
    // The platform may not know its frame size yet; the frame then counts as zero in the limits
    // below.
    if (auto border = w.getPeer()->getFrameSizeIfPresent())
        frame = *border;
    ASSERT_NE (w.getConstrainer(), nullptr);
    // The constrainer limits the outer window, so the frame is added to the smallest content of
    // 250 by 229.
    EXPECT_EQ (w.getConstrainer()->getMinimumWidth(), 250 + frame.getLeftAndRight());
    EXPECT_EQ (w.getConstrainer()->getMinimumHeight(), 229 + frame.getTopAndBottom());
}

// The window first takes its windowed bounds and goes full screen later through the message loop,
// so that there is a sensible size to return to.
TEST_F (MainWindowTest, quittingInFullScreenComesBackAtTheWindowedBoundsThenFullScreen)
{
    properties().setValue ("mainWindowLastNonFullscreenState", "60 70 640 480");
    properties().setValue ("mainWindowNativeFullscreen", true);

    auto& w = open();
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (60, 70, 640, 480));
    EXPECT_FALSE (w.isNativeFullScreen());
    // The switch happens only once messages are dispatched, which is why the check just above
    // still finds a normal window.
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return w.isNativeFullScreen(); }));

    window.reset();
    EXPECT_TRUE (properties().getBoolValue ("mainWindowNativeFullscreen", false));
}

TEST (OpenRecentMenu, deletedFilesAreLeftOutAndIdsKeepTheirPositions)
{
    vimo::test::TemporaryFolder folder;
    juce::RecentlyOpenedFilesList recent;
    // addFile puts the newest entry at the front, so adding from 9 down to 0 leaves doc0 at index
    // 0 and doc9 at index 9.
    for (int i = 9; i >= 0; --i)
    {
        auto file = folder.file ("doc" + juce::String (i) + ".vimo");
        file.replaceWithText ("<vimo/>");
        recent.addFile (file);
    }
    // The file disappears but its entry stays in the list, which is the situation the menu has to
    // handle.
    folder.file ("doc3.vimo").deleteFile();

    juce::Array<int> ids;
    juce::StringArray texts;
    const auto menu = MainWindow::createOpenRecentMenu (recent);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ids.add (it.getItem().itemID);
        texts.add (it.getItem().text);
    }

    // An id is 200 plus the index in the list. The deleted doc3 leaves a gap at 203 instead of
    // shifting the later ids, so 204 still leads to doc4.
    EXPECT_EQ (ids, juce::Array<int> ({200, 201, 202, 204, 205, 206, 207, 208, 209}));
    EXPECT_EQ (texts[0], folder.file ("doc0.vimo").getFullPathName());
}

// The live view's render thread never reads the window: the window hands it
// the "View" menu's flags and its own visibility as one value.
TEST_F (MainWindowTest, liveViewHearsEveryFlagAndTheWindowsVisibility)
{
    auto& view = *open().getContent()->getGesturesView();
    EXPECT_EQ (view.getViewFlags(), View::allViewFlags);

    struct Case
    {
        void (vimo::MainWindow::*set) (bool) noexcept;
        int flag;
    };
    // Each setter is paired with the one bit it may change; the bit is cleared, checked and set
    // again before the next pair.
    for (auto c : {Case{&vimo::MainWindow::setHandsVisible, View::showHands},
                   Case{&vimo::MainWindow::setGridLinesVisible, View::showGridLines},
                   Case{&vimo::MainWindow::setDataInputVisible, View::showDataInput},
                   Case{&vimo::MainWindow::setDataOutputVisible, View::showDataOutput},
                   Case{&vimo::MainWindow::setGesturesLegendVisible, View::showGesturesLegend}})
    {
        (window.get()->*c.set) (false);
        EXPECT_EQ (view.getViewFlags(), View::allViewFlags & ~c.flag) << c.flag;
        (window.get()->*c.set) (true);
    }

    // Hiding the window clears just mainWindowShown, and showing it again brings back the full
    // set.
    window->setVisible (false);
    EXPECT_EQ (view.getViewFlags(), View::allViewFlags & ~View::mainWindowShown);
    window->setVisible (true);
    EXPECT_EQ (view.getViewFlags(), View::allViewFlags);
}

TEST_F (MainWindowTest, liveViewBackgroundFrameRateFollowsTheStoredPreference)
{
    auto& view = *open().getContent()->getGesturesView();
    EXPECT_EQ (view.getFrameRateLimiter().getBackgroundPeriod(), 33) << "no key: not limited";

    properties().setValue ("limitBackgroundFPS", true);
    // Hands the changed preference to the view that is already open; only the background period
    // changes.
    window->updateFrameRate();
    EXPECT_EQ (view.getFrameRateLimiter().getForegroundPeriod(), 33);
    EXPECT_EQ (view.getFrameRateLimiter().getBackgroundPeriod(), 250);

    // Closes the first window so that the next view can have its 250 only from the stored key.
    window.reset();
    EXPECT_EQ (open().getContent()->getGesturesView()->getFrameRateLimiter().getBackgroundPeriod(), 250)
        << "read again when the view is made";
}

} // namespace
