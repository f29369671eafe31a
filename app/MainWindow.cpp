/*
 * Builds the program's window around its main content, puts back the layout held in the settings,
 * and writes that layout out again on destruction. Panel visibility is forwarded to the content
 * and read back from it, while the overlay switches live here as atomics that are packed into one
 * flag word for the live view. Menu commands are run by the command manager; the recent-file
 * entries come back to this class as item ids. Content has to exist before the stored layout is
 * applied, and settings have to be written before content goes away. Full screen is restored last,
 * by a message the window posts to itself.
 */
#include "app/MainWindow.h"

#include "app/CommandIDs.h"
#include "app/StoredSettings.h"
#include "app/VimoApplication.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"
#include "platform/fullscreen/NativeFullScreen.h"
#include "ui/MainComponent.h"

namespace vimo
{

namespace
{
// Its own message type lets handleMessage pick out, by dynamic_cast, what this window posted to
// itself.
class MainWindowMessage : public juce::Message
{
public:
    explicit MainWindowMessage (int messageType) : type (messageType) {}
    const int type;
    const juce::int64 value = 0;
};

constexpr int restoreFullScreenMessage = 0;

// The default counts only when there are no settings or the key is absent. Once the key exists its
// stored value wins, so a stored false beats a default of true.
bool readBool (juce::PropertiesFile* settings, const char* key, bool defaultValue)
{
    if (settings == nullptr || ! settings->containsKey (key))
        return defaultValue;
    return settings->getBoolValue (key, false);
}

// Gives 0 without a document, the same hand the constructor passes when no compact setting is
// stored.
int readActiveHand()
{
    // Message thread: the current document needs no document lock here, only
    // its own read lock, which its getter takes.
    if (auto* document = AccessPoints::getDocument())
        return document->getActiveHand();
    return 0;
}

// Without a command manager the item is left out, so a menu can still be built but holds only what
// does not depend on commands.
void addCommand (juce::PopupMenu& menu, juce::CommandID id)
{
    if (commandManager != nullptr)
        menu.addCommandItem (commandManager, id);
}
} // namespace

// The final false keeps the base class from creating the native window at once; addToDesktop below
// does that after the title bar, resizing and content are in place. The order matters further down
// too: the layout setters do nothing useful until content is set.
MainWindow::MainWindow (GestureQueue& queue)
    : juce::DocumentWindow ("VIMO", juce::Colour (0xff000000), juce::DocumentWindow::allButtons, false)
{
    // Lets the menu bar model hear of command changes and refresh its menus. The destructor undoes
    // it.
    if (commandManager != nullptr)
        setApplicationCommandManagerToWatch (commandManager);

    // No global menu bar on this platform: the menus sit in the window.
    setMenuBar (this);

    setUsingNativeTitleBar (true);
    setResizable (true, true);

    // This pointer is only a borrowed view. Ownership passes to the window in setContentOwned,
    // which also sizes the window to fit the content, so nothing here may delete it directly.
    content = new MainComponent (queue);
    content->setDocumentOpener (
        [] (const juce::File& file)
        {
            // The application is looked up at the time of each call, and the opener reports false
            // when there is none.
            auto* app = VimoApplication::getApp();
            return app != nullptr && app->openFile (file);
        });
    setContentOwned (content, true);
    setOpaque (true);
    // Added only once set up: re-creating a hidden native window brings it to
    // the front, which maps it on X11 even when it should stay hidden.
    addToDesktop();

    // Stays at zero borders when there is no peer or the peer does not know its frame yet.
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (auto border = peer->getFrameSizeIfPresent())
            frame = *border;
    // The frame is added to a minimum of 250 by 229. Borders of 4 left, 4 right, 28 top and 4
    // bottom would give 258 by 261.
    setResizeLimits (250 + frame.getLeftAndRight(), 229 + frame.getTopAndBottom(), std::numeric_limits<int>::max(),
                     std::numeric_limits<int>::max());

    auto* settings = getGlobalProperties();

    setConfigPanelVisible (readBool (settings, "configPanelVisible", true));
    setConfigLegendVisible (readBool (settings, "configLegendVisible", true));
    // Both arguments depend on the key: a stored choice is combined with the document's active
    // hand, while a first start uses the full layout with hand 0 and does not ask the document.
    if (settings != nullptr && settings->containsKey ("configPanelCompact"))
        setConfigPanelLayout (settings->getBoolValue ("configPanelCompact", false), readActiveHand());
    else
        setConfigPanelLayout (false, 0);
    content->setLiveViewVisible (readBool (settings, "liveViewVisible", true));
    // From here each overlay setter stores its flag and publishes the whole set, which reaches the
    // live view only because content is already assigned.
    setGesturesLegendVisible (readBool (settings, "gesturesLegendVisible", true));
    setGridLinesVisible (readBool (settings, "gridLinesVisible", true));
    setDataInputVisible (readBool (settings, "dataInputVisible", true));
    setDataOutputVisible (readBool (settings, "midiOutputVisible", true));
    setHandsVisible (readBool (settings, "handsVisible", true));
    updateFrameRate();

    bool placed = false;
    // The first key present wins and ends the search, even if its value turns out to be unusable;
    // the second key is then not tried. The destructor writes only "mainWindowState".
    for (auto* key : {"mainWindowLastNonFullscreenState", "mainWindowState"})
    {
        if (settings != nullptr && settings->containsKey (key))
        {
            // A state the framework cannot use leaves the window where it is.
            const auto displays = juce::Desktop::getInstance().getDisplays().getRectangleList (true).getBounds();
            // The area is the bounding box around the user areas of all displays, so a window on a
            // second screen keeps its place.
            restoreWindowStateFromString (clampWindowState (settings->getValue (key), displays));
            placed = true;
            break;
        }
    }
    // With no stored state the window keeps the size it took from its content.
    if (! placed)
        centreWithSize (getWidth(), getHeight());

    // Shown only after size, position and flags are settled, so the window does not appear in one
    // place and jump to another.
    if (readBool (settings, "mainWindowVisible", true))
    {
        setVisible (true);
        toFront (true);
    }

    // Delivered by the message loop after the constructor has returned. The queue takes over the
    // message object, and drops it undelivered if the window is gone by then.
    postMessage (new MainWindowMessage (restoreFullScreenMessage));
}

// Settings come first because the getters need live objects: without content the panel getters all
// answer false, and without a peer so does the full-screen test, which would overwrite the user's
// layout.
MainWindow::~MainWindow()
{
    if (auto* settings = getGlobalProperties())
    {
        settings->setValue ("mainWindowNativeFullscreen", isNativeFullScreen());
        settings->setValue ("mainWindowVisible", isVisible());
        settings->setValue ("mainWindowState", getWindowStateAsString());
        settings->setValue ("liveViewVisible", isLiveViewVisible());
        settings->setValue ("gesturesLegendVisible", isGesturesLegendVisible());
        settings->setValue ("configPanelVisible", isConfigPanelVisible());
        settings->setValue ("configPanelCompact", isConfigPanelCompact());
        settings->setValue ("configLegendVisible", isConfigLegendVisible());
        settings->setValue ("gridLinesVisible", isGridLinesVisible());
        settings->setValue ("dataInputVisible", isDataInputVisible());
        settings->setValue ("midiOutputVisible", isDataOutputVisible());
        settings->setValue ("handsVisible", isHandsVisible());
    }

    // The menu bar component points back to this object as its model, so it is removed while the
    // model is still whole.
    setMenuBar (nullptr);
    if (commandManager != nullptr)
    {
        setApplicationCommandManagerToWatch (nullptr);
        removeKeyListener (commandManager->getKeyMappings());
    }

    // Cleared before the content is deleted, so a window callback that runs during the deletion
    // finds null and stops instead of reaching a half-destroyed component.
    content = nullptr;
    clearContentComponent();
}

// Size is limited first, then position. In an area of 1920 by 1080 at 0, 0 the state "3000 -50
// 2500 800" gets width 1920 and height 800; x may then only be 0, y may be 0 to 280, and the
// result is "0 0 1920 800". Text with too few numbers comes back unchanged.
juce::String MainWindow::clampWindowState (const juce::String& state, juce::Rectangle<int> available)
{
    juce::StringArray tokens;
    tokens.addTokens (state, false);
    tokens.removeEmptyStrings();
    tokens.trim();

    // The framework's form: an optional "fs", x y width height, and on this
    // platform an optional "frame" with four border sizes.
    const bool fullScreen = tokens[0].startsWithIgnoreCase ("fs");
    // Index of the x token: 1 after a leading "fs", otherwise 0. An empty state is harmless here,
    // since StringArray gives an empty string for an index out of range.
    const int first = fullScreen ? 1 : 0;
    if (tokens.size() < first + 4)
        return state;

    // Read as 64-bit so that a huge number is cut down by the limits below rather than wrapping
    // into a plausible int. Text that is not a number reads as 0, which for a width or height
    // means the state is returned as it came.
    juce::int64 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = tokens[first + i].getLargeIntValue();
    if (v[2] <= 0 || v[3] <= 0)
        return state; // empty: the framework ignores it

    // With no display area to go by, the box runs from -16384 to 16384 on both axes.
    if (available.isEmpty())
        available = {-maxWindowSide, -maxWindowSide, 2 * maxWindowSide, 2 * maxWindowSide};

    // These must precede x and y: jlimit needs its lower bound not above its upper one, and right
    // edge minus width meets that only once width fits the area.
    const auto width = juce::jmin<juce::int64> (v[2], available.getWidth(), maxWindowSide);
    const auto height = juce::jmin<juce::int64> (v[3], available.getHeight(), maxWindowSide);
    const auto x = juce::jlimit<juce::int64> (available.getX(), available.getRight() - width, v[0]);
    const auto y = juce::jlimit<juce::int64> (available.getY(), available.getBottom() - height, v[1]);

    juce::String clamped = fullScreen ? "fs " : "";
    clamped << x << ' ' << y << ' ' << width << ' ' << height;

    // Borders are a few pixels; anything else is damage and is dropped.
    if (tokens[first + 4] == "frame" && tokens.size() == first + 9)
    {
        juce::String frame = " frame";
        bool plausible = true;
        // One border outside 0 to 256 drops the whole frame part, while the clamped position and
        // size are kept.
        for (int i = first + 5; i < first + 9; ++i)
        {
            const auto border = tokens[i].getLargeIntValue();
            plausible = plausible && border >= 0 && border <= 256;
            frame << ' ' << border;
        }
        if (plausible)
            clamped << frame;
    }
    return clamped;
}

void MainWindow::setDocumentTitle (const juce::String& title)
{
    setName (title.isEmpty() ? juce::String ("VIMO") : "VIMO - " + title);
}

void MainWindow::closeButtonPressed()
{
    // Quitting is left to the application object; the window hides itself only when there is none.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    else
        setVisible (false);
}

void MainWindow::visibilityChanged()
{
    // Before the framework's own listeners detach the live view's context.
    publishViewFlags();
    juce::DocumentWindow::visibilityChanged();
    // Makes the manager query its commands again, so menu items follow the new visibility.
    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
}

void MainWindow::controllerStateChanged (bool connected)
{
    if (content != nullptr)
        content->setControllerConnected (connected);
}

void MainWindow::setChordPlexIndicator (GestureId id, bool on)
{
    if (content != nullptr)
        content->setChordPlexIndicator (id, on);
}

// Reads the setting afresh on each call, so it has to be called again after "limitBackgroundFPS"
// changes.
void MainWindow::updateFrameRate()
{
    if (auto* view = content != nullptr ? content->getGesturesView() : nullptr)
        view->setBackgroundFrameRateLimited (readBool (getGlobalProperties(), "limitBackgroundFPS", false));
}

// The value is rebuilt whole from the atomics and isVisible each time, so a change made while
// there was no view is not lost: the next publish carries it.
void MainWindow::publishViewFlags() noexcept
{
    auto* view = content != nullptr ? content->getGesturesView() : nullptr;
    if (view == nullptr)
        return;
    using View = GesturesViewComponent;
    view->setViewFlags (
        (isHandsVisible() ? View::showHands : 0) | (isGridLinesVisible() ? View::showGridLines : 0) |
        (isDataInputVisible() ? View::showDataInput : 0) | (isDataOutputVisible() ? View::showDataOutput : 0) |
        (isGesturesLegendVisible() ? View::showGesturesLegend : 0) | (isVisible() ? View::mainWindowShown : 0));
}

void MainWindow::setConfigPanelVisible (bool visible)
{
    if (content != nullptr)
        content->setConfigPanelVisible (visible);
}

void MainWindow::setConfigLegendVisible (bool visible)
{
    if (content != nullptr)
        content->setConfigLegendVisible (visible);
}

void MainWindow::setConfigPanelLayout (bool compact, int activeHand)
{
    if (content != nullptr)
        content->setConfigPanelLayout (compact, activeHand);
}

// The hand is read at the moment of the switch, not remembered from an earlier layout.
void MainWindow::setConfigPanelCompact (bool compact)
{
    setConfigPanelLayout (compact, readActiveHand());
}

bool MainWindow::isConfigPanelVisible() const
{
    return content != nullptr && content->isConfigPanelVisible();
}
bool MainWindow::isConfigPanelCompact() const
{
    return content != nullptr && content->isConfigPanelCompact();
}
bool MainWindow::isConfigLegendVisible() const
{
    return content != nullptr && content->isConfigLegendVisible();
}
bool MainWindow::isLiveViewVisible() const
{
    return content != nullptr && content->isLiveViewVisible();
}

bool MainWindow::isNativeFullScreen() const
{
    auto* peer = getPeer();
    return peer != nullptr && MacFullScreen (peer->getNativeHandle()).isFullScreen();
}

juce::StringArray MainWindow::getMenuBarNames()
{
    // The position of each name is the menuIndex that getMenuForIndex switches on, so the two must
    // be changed together.
    return {"File", "Edit", "View", "Help"};
}

// A new menu is built per request, so the recent files and command states in it are current.
juce::PopupMenu MainWindow::getMenuForIndex (int menuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    switch (menuIndex)
    {
        case 0:
        {
            addCommand (menu, CommandIDs::newDocument);
            menu.addSeparator();
            addCommand (menu, CommandIDs::openDocument);
            // Stands in for the stored list when there are no settings, giving an empty submenu.
            juce::RecentlyOpenedFilesList noFiles;
            auto* stored = getStoredSettings();
            // Built by hand: the framework greys a submenu that has no items.
            juce::PopupMenu::Item openRecent ("Open Recent");
            openRecent.subMenu = std::make_unique<juce::PopupMenu> (
                createOpenRecentMenu (stored != nullptr ? stored->recentFiles : noFiles));
            openRecent.isEnabled = true;
            menu.addItem (std::move (openRecent));
            menu.addSeparator();
            addCommand (menu, CommandIDs::saveDocument);
            addCommand (menu, CommandIDs::saveDocumentAs);
            menu.addSeparator();
            addCommand (menu, CommandIDs::showDocumentSettings);
            addCommand (menu, CommandIDs::showOscPaths);
            // No application menu here: its items join the end of "File".
            menu.addSeparator();
            addCommand (menu, CommandIDs::preferences);
            menu.addSeparator();
            addCommand (menu, CommandIDs::exitApplication);
            break;
        }
        case 1:
            addCommand (menu, CommandIDs::undo);
            addCommand (menu, CommandIDs::redo);
            break;
        case 2:
            addCommand (menu, CommandIDs::showWindow);
            menu.addSeparator();
            addCommand (menu, CommandIDs::useCompactConfiguration);
            menu.addSeparator();
            for (auto id : {CommandIDs::showGesturesLegend, CommandIDs::showConfigurationPanel,
                            CommandIDs::showConfigurationLegend, CommandIDs::showGridLines, CommandIDs::showDataInput,
                            CommandIDs::showDataOutput, CommandIDs::showBackgroundHands})
                addCommand (menu, id);
            break;
        case 3:
            addCommand (menu, CommandIDs::showHelp);
            addCommand (menu, CommandIDs::showQuickStart);
            addCommand (menu, CommandIDs::showReleaseNotes);
            menu.addSeparator();
            addCommand (menu, CommandIDs::openTutorials);
            addCommand (menu, CommandIDs::visitWebsite);
            addCommand (menu, CommandIDs::reportIssue);
            menu.addSeparator();
            addCommand (menu, CommandIDs::about);
            break;
        default:
            break;
    }
    return menu;
}

juce::PopupMenu MainWindow::createOpenRecentMenu (const juce::RecentlyOpenedFilesList& recentFiles)
{
    juce::PopupMenu menu;
    // Ids stop at 299. A vanished file is skipped but its index is not reused: if the second of
    // three files is gone, the ids are 200 and 202, and menuItemSelected still finds the right
    // entries.
    for (int i = 0; i < recentFiles.getNumFiles() && i < 100; ++i)
    {
        const auto file = recentFiles.getFile (i);
        if (file.existsAsFile())
            menu.addItem (firstRecentFileId + i, file.getFullPathName());
    }
    return menu;
}

void MainWindow::menuItemSelected (int itemId, int)
{
    // Takes only the range createOpenRecentMenu hands out, 200 to 299.
    if (itemId < firstRecentFileId || itemId >= firstRecentFileId + 100)
        return;

    auto* stored = getStoredSettings();
    auto* app = VimoApplication::getApp();
    const int index = itemId - firstRecentFileId;
    // The list is looked up again here and may have become shorter since the menu was built, hence
    // the bound check.
    if (stored != nullptr && app != nullptr && index < stored->recentFiles.getNumFiles())
        app->openFile (stored->recentFiles.getFile (index));
}

void MainWindow::handleMessage (const juce::Message& message)
{
    const auto* windowMessage = dynamic_cast<const MainWindowMessage*> (&message);
    if (windowMessage == nullptr || windowMessage->type != restoreFullScreenMessage)
        return;

    // A missing setting counts as false, so the window is then explicitly told to leave full
    // screen.
    if (auto* peer = getPeer())
        MacFullScreen (peer->getNativeHandle())
            .setFullScreen (readBool (getGlobalProperties(), "mainWindowNativeFullscreen", false));
}

} // namespace vimo
