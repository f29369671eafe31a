#pragma once

#include "engine/ChordPlexOutputListener.h"
#include "engine/DocumentListener.h"
#include "engine/GestureDisplay.h"
#include "engine/MidiOutputListener.h"
#include "engine/OscOutputListener.h"
#include "ui/ForegroundWatch.h"
#include "ui/FrameRateLimiter.h"
#include "ui/GestureRenderer.h"
#include "ui/HandRenderer.h"
#include "ui/HandValueBars.h"
#include "ui/LegendImages.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace vimo
{

class GestureQueue;
class MainComponent;

// The live view: over the document's background picture, one silhouette per
// hand, the grid of gesture cells lit by their input values, the value bars of
// what the ports sent and the legend of each cell, drawn with OpenGL on the
// context's render thread. It is the gesture queue's display and hears the
// document and the three output ports.
//
// All sizes it draws with are device pixels. Everything the render thread
// reads is atomic: the values the engine and the ports leave, the view flags,
// the device size and each laid-out rectangle; the render thread never reads
// the main window.
class GesturesViewComponent : public GestureDisplay,
                              public DocumentListener,
                              public MidiOutputListener,
                              public OscOutputListener,
                              public ChordPlexOutputListener,
                              public juce::MouseInactivityDetector::Listener,
                              public juce::Component,
                              public juce::ComponentListener,
                              public juce::OpenGLRenderer
{
public:
    // What the "View" menu shows, and whether the main window is on screen;
    // the main window publishes them all at once with setViewFlags.
    enum ViewFlag
    {
        showHands = 1 << 0,
        showGridLines = 1 << 1,
        showDataInput = 1 << 2,
        showDataOutput = 1 << 3,
        showGesturesLegend = 1 << 4,
        mainWindowShown = 1 << 5,
        allViewFlags = (1 << 6) - 1
    };

    static constexpr int minimumWidth = 67, minimumHeight = 45;
    static constexpr float handsOpacity = 0.1f, gridOpacity = 0.9f;

    // Message thread. Registers with the document, the MIDI, OSC and
    // ChordPlex ports and the queue; owner (may be null) hears double clicks.
    GesturesViewComponent (GestureQueue& queue, MainComponent* owner);
    // Message thread. Stops the render thread before anything it reads goes.
    ~GesturesViewComponent() override;

    //==========================================================================
    // "Gesture Handler" thread; no lock. Null while the view is hidden.
    GestureCell* getRenderer (GestureId id) override;
    // "Gesture Handler" thread; no lock. Hand 1 or 2; others are ignored.
    void setHandOpenness (int hand, int openness) override;

    // Message thread; no lock.
    void activeGesturesChanged (VimoDocument*, const GestureConfigMap& activeGestures) override;

    // The ports' sending threads; no lock, never blocks.
    void handleMidiOutput (GestureId id, int kind, int value) override;
    void handleOscOutput (GestureId id, double value) override;
    void handleChordPlexOutput (GestureId id, unsigned int value) override;

    //==========================================================================
    // Render thread; take the image lock.
    void newOpenGLContextCreated() override;
    // Render thread; waits for the frame period first, then draws one frame.
    void renderOpenGL() override;
    // The thread that detaches the context (the framework does it on the
    // message thread, with the render thread stopped); takes the image lock.
    void openGLContextClosing() override;

    //==========================================================================
    // Message thread.
    void paint (juce::Graphics&) override;
    // Message thread or render thread; takes the layout lock, then reads the
    // document's active hand (under the document lock off the message thread).
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void mouseBecameActive() override;
    void mouseBecameInactive() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    //==========================================================================
    // Message thread or render thread; takes the image lock. 30 frames a
    // second in the foreground; in the background 4 when limited, else 30.
    void updateFrameRate();
    // Message thread; takes the image lock. The application passes its
    // "limitBackgroundFPS" preference here.
    void setBackgroundFrameRateLimited (bool limited);
    const FrameRateLimiter& getFrameRateLimiter() const noexcept { return frameRateLimiter; }

    // Any thread; no lock. A change wakes a waiting render pass.
    void setViewFlags (int flags) noexcept;
    int getViewFlags() const noexcept { return viewFlags.load (std::memory_order_acquire); }

    // Message thread, before the view is shown (tests). Whether the
    // application is in the foreground (asked by the render thread once a
    // pass) and the scale of the display at a screen point.
    void setForegroundPredicate (std::function<bool()> isForeground);
    void setDisplayScaleSource (std::function<double (juce::Point<int>)> scaleAtScreenPoint);

    // Message thread. The device size from the component's size and scale;
    // true when it changed.
    bool updateScaledSize();
    double updateDisplayScale();
    double getDisplayScale() const noexcept { return displayScale.load(); }
    int getScaledWidth() const noexcept { return scaledWidth.load(); }
    int getScaledHeight() const noexcept { return scaledHeight.load(); }

    // Any thread; no lock. The id (hand | kind) of the cell under a point in
    // device pixels, first in id order; 0 when there is none.
    GestureId getCellAt (juce::Point<int> devicePoint) const noexcept;

    // Any thread; the objects live as long as the view.
    GestureRenderer* getCell (GestureId id) const noexcept;
    const HandRenderer& getHandRenderer (int hand) const noexcept { return hand == 2 ? rightHand : leftHand; }
    const HandValueBars& getValueBars (int hand) const noexcept { return hand == 2 ? rightValueBars : leftValueBars; }

    //==========================================================================
    // The parts of one frame after the black clear, for the render pass and
    // for tests drawing in software.
    // Render thread, with the image lock held (or a test): every picture.
    void createImages (const juce::ImageType& type, int maximumImageSize);
    void releaseImages();
    bool hasImages() const noexcept { return imagesReady.load() != 0; }
    // Render thread (or a test). Lays out again when asked, takes over a new
    // background picture; false when the frame stops here (too small, no
    // pictures).
    bool prepareFrame (const juce::ImageType& type);
    // Render thread (or a test). Draws into a context of the device size.
    void drawFrame (juce::Graphics& g);

    // Any thread. Passes of the render loop so far.
    std::uint64_t getFrameCount() const noexcept { return frameCount.load (std::memory_order_relaxed); }
    // Any thread. Whether the background picture is in use this frame.
    bool hasBackgroundImage() const noexcept { return backgroundShown.load(); }

private:
    int readActiveHand() const;
    HandValueBars* barsFor (GestureId id) noexcept;
    void takeOverBackground (const juce::ImageType& type);

    juce::MouseInactivityDetector inactivityDetector{*this};
    juce::CriticalSection imageLock;
    std::atomic<int> imagesReady{0};
    juce::OpenGLContext openGLContext;
    FrameRateLimiter frameRateLimiter;
    std::atomic<int> resizePending{0};
    GestureQueue* gestureQueue;
    MainComponent* mainComponent;
    std::map<GestureId, GestureRenderer*> cellsById;
    std::array<std::unique_ptr<GestureRenderer>, 24> cellGrid;
    std::atomic<double> displayScale{0.0};
    std::atomic<int> scaledWidth{0}, scaledHeight{0};
    HandValueBars leftValueBars{1}, rightValueBars{2};
    HandRenderer leftHand{1}, rightHand{2};
    juce::Image backgroundSource, backgroundImage;
    LegendImages legendImages;

    juce::CriticalSection layoutLock;
    std::atomic<int> viewFlags{allViewFlags};
    std::atomic<bool> shownForUpdates{false};
    std::atomic<bool> backgroundLimited{false};
    std::atomic<bool> backgroundShown{false};
    std::atomic<std::uint64_t> frameCount{0};
    std::atomic<bool> closing{false};
    int maxImageSize = 0; // render thread, or the closing thread with the image lock
    ForegroundWatch foregroundWatch;
    std::function<bool()> isForeground;
    std::function<double (juce::Point<int>)> scaleAt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GesturesViewComponent)
};

} // namespace vimo
