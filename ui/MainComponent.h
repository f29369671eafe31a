#pragma once

#include "engine/GestureId.h"
#include "ui/GesturesViewComponent.h"

#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

class GestureQueue;

// The main window's content. Until the live view and the mapping rows exist it
// only keeps the panel states that the window restores, saves and the menus tick.
// Message thread, except the two forwarders noted below.
class MainComponent : public juce::Component
{
public:
    explicit MainComponent (GestureQueue& queue);
    ~MainComponent() override;

    // Message thread; no lock.
    void setConfigPanelVisible (bool visible);
    void setConfigLegendVisible (bool visible);
    void setConfigPanelLayout (bool compact, int activeHand);
    void setLiveViewVisible (bool visible);
    bool isConfigPanelVisible() const noexcept { return configPanelVisible; }
    bool isConfigLegendVisible() const noexcept { return configLegendVisible; }
    bool isConfigPanelCompact() const noexcept { return configPanelCompact; }
    bool isLiveViewVisible() const noexcept { return liveViewVisible; }
    int getActiveHand() const noexcept { return activeHand; }

    // Any thread (device thread, stack thread); takes no lock.
    void setControllerConnected (bool connected);
    bool isControllerConnected() const noexcept { return controllerConnected; }
    // Any thread; takes no lock.
    void setChordPlexIndicator (GestureId, bool) noexcept {}
    // Message thread; the live view's double click.
    void scrollToGesture (GestureId) {}

    GesturesViewComponent* getGesturesView() const noexcept { return gesturesView.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    GestureQueue& gestureQueue;
    bool configPanelVisible = true;
    bool configLegendVisible = true;
    bool configPanelCompact = false;
    bool liveViewVisible = true;
    int activeHand = 0;
    std::atomic<bool> controllerConnected{false};
    std::unique_ptr<GesturesViewComponent> gesturesView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace vimo
