// The live view on this machine's OpenGL (llvmpipe under Xvfb here): the time
// of one render pass, the frame rates the limiter allows in the foreground and
// the background, and how long hiding the window waits for the render thread.
// Run under scripts/with-display.sh.
#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"
#include "ui/GesturesViewComponent.h"
#include "ui/LiveViewLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using vimo::GesturesViewComponent;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A document whose every gesture outputs, with a background picture when asked.
struct Scene
{
    explicit Scene (bool withBackground)
    {
        vimo::AccessPoints::setDocument (&document);
        if (withBackground)
        {
            juce::Image picture (juce::Image::RGB, 1280, 720, true);
            juce::Graphics g (picture);
            g.setGradientFill (
                juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::darkred, 1280, 720, false));
            g.fillAll();
            document.setBackgroundImage (picture);
        }
        view = std::make_unique<GesturesViewComponent> (queue, nullptr);
        view->setDisplayScaleSource ([] (juce::Point<int>) { return 1.0; });
        vimo::GestureConfigMap active;
        for (int slot = 0; slot < vimo::numGestureSlots; ++slot)
        {
            vimo::GestureConfig config;
            const auto id = vimo::getGestureIdForSlot (slot);
            config.hand = (int)vimo::getGestureHand (id);
            config.openness = (int)vimo::getGestureOpenness (id);
            config.type = (int)vimo::getGestureType (id);
            config.channel = vimo::GestureConfig::oscChannel;
            active[id] = config;
        }
        view->activeGesturesChanged (&document, active);
    }

    ~Scene()
    {
        view.reset();
        vimo::AccessPoints::reset();
    }

    // What the engine and the ports would leave between two frames.
    void move (int frame)
    {
        const double phase = frame * 0.05;
        for (int slot = 0; slot < vimo::LiveViewLayout::numSlots; ++slot)
        {
            const auto id = vimo::LiveViewLayout::getCellId (slot);
            if (auto* cell = view->getCell (id))
                cell->setValue ((int)(id & 0xf), frame % 90 < 45 ? 0x10 : 0x20, std::sin (phase + slot));
            if (id != 0)
                view->handleOscOutput (id | 0x10, std::cos (phase + slot));
        }
        for (int hand : {1, 2})
            view->setHandOpenness (hand, frame % 90 < 45 ? 0x10 : 0x20);
    }

    vimo::VimoDocument document;
    vimo::GestureQueue queue;
    std::unique_ptr<GesturesViewComponent> view;
};

// Draws the view's frame on a context of its own, timing each pass from the
// black clear to glFinish (llvmpipe renders on the CPU, so that is the work).
class TimedPasses : public juce::Component, private juce::OpenGLRenderer
{
public:
    TimedPasses (Scene& s, int w, int h) : scene (s)
    {
        setOpaque (true);
        scene.view->setSize (w, h);
        context.setRenderer (this);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (true);
        context.attachTo (*this);
        setSize (w, h);
    }

    ~TimedPasses() override { context.detach(); }

    std::vector<double> passes;
    double creationMs = 0;
    std::atomic<int> frames{0};

private:
    void newOpenGLContextCreated() override
    {
        const auto start = Clock::now();
        GLint maximum = 0;
        juce::gl::glGetIntegerv (juce::gl::GL_MAX_TEXTURE_SIZE, &maximum);
        scene.view->createImages (juce::OpenGLImageType(), (int)maximum);
        creationMs = msSince (start);
    }

    void renderOpenGL() override
    {
        scene.move (frames.load());
        const auto start = Clock::now();
        juce::OpenGLHelpers::clear (juce::Colours::black);
        if (scene.view->prepareFrame (juce::OpenGLImageType()))
        {
            auto g = juce::createOpenGLGraphicsContext (context, scene.view->getScaledWidth(),
                                                        scene.view->getScaledHeight());
            if (g != nullptr)
            {
                juce::Graphics graphics (*g);
                scene.view->drawFrame (graphics);
            }
        }
        juce::gl::glFinish();
        if (frames.fetch_add (1) >= 10) // after the first frames' texture uploads
            passes.push_back (msSince (start));
    }

    void openGLContextClosing() override { scene.view->releaseImages(); }

    Scene& scene;
    juce::OpenGLContext context;
};

double percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[(size_t)std::min ((double)v.size() - 1, std::floor (p * (double)v.size()))];
}

void BM_RenderPass (benchmark::State& state)
{
    Scene scene (state.range (0) != 0);
    scene.view->setViewFlags ((int)state.range (1));
    TimedPasses window (scene, 1280, 495);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    for (auto _ : state)
    {
        const auto deadline = Clock::now() + std::chrono::seconds (30);
        while (window.frames.load() < 310 && Clock::now() < deadline)
            pump (20);
    }
    window.setVisible (false);
    state.counters["p50_ms"] = percentile (window.passes, 0.5);
    state.counters["p99_ms"] = percentile (window.passes, 0.99);
    state.counters["max_ms"] = percentile (window.passes, 1.0);
    state.counters["passes"] = (double)window.passes.size();
    state.counters["images_ms"] = window.creationMs;
}
// flags 63: everything the "View" menu offers; 32: an empty frame (the clear,
// the frame's graphics context and glFinish).
BENCHMARK (BM_RenderPass)
    ->ArgNames ({"background", "flags"})
    ->Args ({0, GesturesViewComponent::allViewFlags})
    ->Args ({1, GesturesViewComponent::allViewFlags})
    ->Args ({0, GesturesViewComponent::mainWindowShown})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// The view in a window of its own, with its own limited render loop.
struct ShownView
{
    ShownView (Scene& scene, bool foreground) : view (*scene.view), isForeground (foreground)
    {
        view.setForegroundPredicate ([this] { return isForeground.load(); });
        host.addAndMakeVisible (view);
        host.setSize (1280, 495);
        view.setBounds (host.getLocalBounds());
        host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        view.setBackgroundFrameRateLimited (true);
        host.setVisible (true);
        const auto deadline = Clock::now() + std::chrono::seconds (10);
        while (! view.hasImages() && Clock::now() < deadline)
            pump (10);
    }

    ~ShownView() { host.removeChildComponent (&view); }

    GesturesViewComponent& view;
    std::atomic<bool> isForeground;
    juce::Component host;
};

void BM_FrameRateOverFiveSeconds (benchmark::State& state)
{
    Scene scene (false);
    ShownView shown (scene, state.range (0) != 0);
    pump (500);
    double fps = 0;
    for (auto _ : state)
    {
        const auto frames = shown.view.getFrameCount();
        const auto start = Clock::now();
        pump (5000);
        fps = (double)(shown.view.getFrameCount() - frames) / (msSince (start) / 1000.0);
    }
    state.counters["fps"] = fps;
}
BENCHMARK (BM_FrameRateOverFiveSeconds)
    ->ArgName ("foreground")
    ->Arg (1)
    ->Arg (0)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// Hiding the main window: the window first publishes that it is no longer
// shown (which wakes a pass waiting for its 250 ms background period), then
// the framework detaches the context, waits for the render thread and
// releases the pictures.
void BM_HideWaitsForTheRenderThread (benchmark::State& state)
{
    Scene scene (false);
    ShownView shown (scene, false);
    std::vector<double> waits;
    for (auto _ : state)
    {
        for (int round = 0; round < 8; ++round)
        {
            pump (300 + 37 * round); // land at different points of the period
            const auto start = Clock::now();
            if (state.range (0) != 0)
                shown.view.setViewFlags (GesturesViewComponent::allViewFlags & ~GesturesViewComponent::mainWindowShown);
            shown.host.setVisible (false);
            waits.push_back (msSince (start));
            shown.view.setViewFlags (GesturesViewComponent::allViewFlags);
            shown.host.setVisible (true);
            while (! shown.view.hasImages())
                pump (10);
        }
    }
    state.counters["max_hide_ms"] = percentile (waits, 1.0);
    state.counters["median_hide_ms"] = percentile (waits, 0.5);
    state.counters["background_period_ms"] = shown.view.getFrameRateLimiter().getBackgroundPeriod();
}
// wake 0: the framework hides the window without the view being told first,
// so the detach waits out what is left of the 250 ms period.
BENCHMARK (BM_HideWaitsForTheRenderThread)
    ->ArgName ("wake")
    ->Arg (1)
    ->Arg (0)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

} // namespace
