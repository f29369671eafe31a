#pragma once

#include "engine/ControllerStateListener.h"
#include "engine/GestureId.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>

namespace vimo
{

class GestureQueue;
class MainComponent;

// The one document window: holds the main content, serves as the menu bar
// model, follows the controller's connection state and keeps the view flags
// that the live view's render thread reads. Restores its layout from the
// settings when built and saves it when destroyed.
class MainWindow : public juce::DocumentWindow,
                   public juce::MenuBarModel,
                   public juce::MessageListener,
                   public ControllerStateListener
{
public:
    // Message thread; no lock. Reads the settings and the document's active hand.
    explicit MainWindow (GestureQueue& queue);
    // Message thread, while the settings and the command manager still exist.
    ~MainWindow() override;

    // Message thread; no lock. An empty title leaves the name "VIMO" alone.
    void setDocumentTitle (const juce::String& title);

    // Message thread. Without a dock a hidden window could not be reached
    // again, so closing runs the same path as Exit.
    void closeButtonPressed() override;
    // Message thread.
    void visibilityChanged() override;

    // Leap device thread (and once on the message thread); takes no lock.
    void controllerStateChanged (bool connected) override;
    // A ChordPlex stack thread; takes no lock.
    void setChordPlexIndicator (GestureId id, bool on);
    // Message thread; no lock.
    void updateFrameRate();

    // Message thread; no lock. Forwarded to the content; false without it.
    void setConfigPanelVisible (bool visible);
    void setConfigLegendVisible (bool visible);
    void setConfigPanelLayout (bool compact, int activeHand);
    // Message thread; takes the document's read lock for the active hand.
    void setConfigPanelCompact (bool compact);
    bool isConfigPanelVisible() const;
    bool isConfigPanelCompact() const;
    bool isConfigLegendVisible() const;
    bool isLiveViewVisible() const;

    // Set on the message thread, read on any thread; atomic, no lock.
    // Each setter also publishes the flags to the live view.
    void setGesturesLegendVisible (bool v) noexcept { setFlag (gesturesLegendFlag, v); }
    void setGridLinesVisible (bool v) noexcept { setFlag (gridLinesFlag, v); }
    void setDataInputVisible (bool v) noexcept { setFlag (dataInputFlag, v); }
    void setDataOutputVisible (bool v) noexcept { setFlag (dataOutputFlag, v); }
    void setHandsVisible (bool v) noexcept { setFlag (handsFlag, v); }
    bool isGesturesLegendVisible() const noexcept { return gesturesLegendFlag != 0; }
    bool isGridLinesVisible() const noexcept { return gridLinesFlag != 0; }
    bool isDataInputVisible() const noexcept { return dataInputFlag != 0; }
    bool isDataOutputVisible() const noexcept { return dataOutputFlag != 0; }
    bool isHandsVisible() const noexcept { return handsFlag != 0; }

    // Message thread; no lock. Whether the window's native view is in full screen.
    bool isNativeFullScreen() const;

    MainComponent* getContent() const noexcept { return content; }

    // Message thread; no lock. The menu bar: "File", "Edit", "View", "Help".
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int menuIndex, const juce::String& menuName) override;
    void menuItemSelected (int itemId, int menuIndex) override;

    // Message thread; no lock. Recent files that still exist, item id 200 + index.
    static juce::PopupMenu createOpenRecentMenu (const juce::RecentlyOpenedFilesList& recentFiles);
    static constexpr int firstRecentFileId = 200;

    // Message thread; no lock.
    void handleMessage (const juce::Message& message) override;

    // Any thread; no lock. A stored window state with its size and position
    // brought within the given area (the displays) and maxWindowSide, so a
    // damaged settings file cannot ask for a window image of gigabytes.
    static juce::String clampWindowState (const juce::String& state, juce::Rectangle<int> available);
    static constexpr int maxWindowSide = 16384;

private:
    void setFlag (std::atomic<int>& flag, bool on) noexcept
    {
        flag = on ? 1 : 0;
        publishViewFlags();
    }
    // Message thread. The live view's render thread never reads this window:
    // it gets the flags and the window's visibility as one atomic value.
    void publishViewFlags() noexcept;

    std::atomic<int> gesturesLegendFlag{1};
    std::atomic<int> gridLinesFlag{0};
    std::atomic<int> dataInputFlag{1};
    std::atomic<int> dataOutputFlag{1};
    std::atomic<int> handsFlag{1};
    MainComponent* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

} // namespace vimo
