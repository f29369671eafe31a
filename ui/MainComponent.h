#pragma once

#include "engine/DocumentListener.h"
#include "engine/GestureId.h"
#include "ui/GesturesViewComponent.h"
#include "ui/MidiMappingComponent.h"
#include "ui/MidiMappingLegend.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>

namespace vimo
{

class GestureQueue;

// The main window's content, top to bottom: the red banner while no controller
// is connected, the live view, and the mapping panel (the legend and a
// horizontally scrolling strip of ten rows, one per gesture kind). Relays the
// document to the rows, opens dropped documents, and scrolls a chosen row to
// the middle on its own thread. Message thread unless a method says otherwise.
class MainComponent : public juce::Component,
                      public DocumentListener,
                      public juce::MessageListener,
                      public juce::FileDragAndDropTarget,
                      public juce::Thread
{
public:
    static constexpr int bannerHeight = 30;
    static constexpr int scrollBarThickness = 12;
    static constexpr int stripMargin = 10;
    static constexpr int numRows = 10;
    static constexpr int scrollSteps = 10;

    struct RowInfo
    {
        const char* title;
        int type;
    };
    static const RowInfo rowInfos[numRows];

    // Where everything goes for a content of width x height.
    struct Layout
    {
        int bannerWidth;
        juce::Rectangle<int> liveView;
        std::optional<juce::Point<int>> legendPosition; // empty: the legend stays where it is
        juce::Rectangle<int> viewport;
    };
    static Layout computeLayout (int width, int height, bool bannerVisible, bool panelVisible, bool legendVisible,
                                 int legendWidth, juce::Point<int> stripSize) noexcept;
    // The viewport's x after step 1-10 of a scroll from start to target.
    static int getScrollPosition (int start, int target, int step) noexcept;

    explicit MainComponent (GestureQueue& queue);
    ~MainComponent() override;

    // The live view's place; until one is set it holds an empty component.
    // The content owns the view and keeps its visibility flag.
    void setLiveView (std::unique_ptr<juce::Component> view);
    juce::Component& getLiveView() noexcept { return *liveView; }
    // Null once another view has been set in its place.
    GesturesViewComponent* getGesturesView() const noexcept
    {
        return dynamic_cast<GesturesViewComponent*> (liveView.get());
    }

    // How a dropped document is opened: true when the file was taken (opened,
    // or failed to load and said so), false to try the next one.
    void setDocumentOpener (std::function<bool (const juce::File&)> opener);

    // Set at once; posts a relayout. No lock.
    void setConfigPanelVisible (bool visible);
    void setConfigLegendVisible (bool visible);
    void setLiveViewVisible (bool visible);
    // Posts the relayout of the rows. The requested layout counts at once, so
    // that the menus, a second toggle and the saved settings never read the
    // state before the relayout.
    void setConfigPanelLayout (bool compact, int activeHand);
    bool isConfigPanelVisible() const noexcept { return mappingViewport.isVisible(); }
    bool isConfigLegendVisible() const noexcept { return mappingLegend.isVisible(); }
    bool isConfigPanelCompact() const noexcept { return requestedCompact.load(); }
    bool isLiveViewVisible() const noexcept { return liveView->isVisible(); }
    int getActiveHand() const noexcept { return requestedActiveHand.load(); }

    // Any thread (device thread, stack thread); takes no lock, only posts.
    void setControllerConnected (bool connected);
    bool isControllerConnected() const noexcept { return controllerConnected.load(); }
    // Any thread; takes no lock. The row of the id's kind posts the change itself.
    void setChordPlexIndicator (GestureId id, bool on);

    // Shows and highlights the id's row and scrolls it to the middle.
    void scrollToGesture (GestureId id);

    MidiMappingComponent* getRow (int type) const;
    MidiMappingLegend& getLegend() noexcept { return mappingLegend; }
    juce::Viewport& getViewport() noexcept { return mappingViewport; }
    juce::Component& getRowStrip() noexcept { return rowStrip; }
    juce::Label& getBanner() noexcept { return connectLabel; }

    void documentAttached (VimoDocument*) override;
    void documentChanged (VimoDocument*) override;
    void documentClosing (VimoDocument*) override;
    void handleMessage (const juce::Message&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // Scrolling thread.
    void run() override;
    void relayoutStrip (bool compact, int activeHand);

    GestureQueue& gestureQueue;
    juce::Label connectLabel;
    std::unique_ptr<juce::Component> liveView;
    MidiMappingLegend mappingLegend;
    juce::Viewport mappingViewport;
    juce::Component rowStrip;
    juce::OwnedArray<MidiMappingComponent> rows;
    std::map<int, MidiMappingComponent*> rowsByType;
    std::function<bool (const juce::File&)> documentOpener;

    juce::ReadWriteLock scrollLock;
    int scrollStart = 0;
    int scrollTarget = 0;
    int scrollStep = 0;

    std::atomic<bool> controllerConnected{false};
    std::atomic<bool> requestedCompact{false};
    std::atomic<int> requestedActiveHand{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace vimo
