#pragma once

#include "engine/GestureCell.h"
#include "ui/AtomicRectangle.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace vimo
{

struct LiveViewColours;

// One cell of the live view's grid, lit by its gesture's latest input value.
// Derives from the engine's cell interface so that the engine, which hands it
// values, knows nothing of the view.
class GestureRenderer : public GestureCell
{
public:
    // Message thread or render thread (the view's layout); any thread reads.
    void setBounds (juce::Rectangle<int> r) noexcept { bounds.set (r); }
    juce::Rectangle<int> getBounds() const noexcept { return bounds.get(); }

    // "Gesture Handler" thread; no lock. The value is kept in steps of 1/300;
    // NaN and infinities are kept as 0.
    void setValue (int hand, int openness, double value) override;

    // Message thread; no lock. openness 0x10 sets the open flag, 0x20 the
    // closed flag; anything else is ignored.
    void setActive (int openness, bool active) noexcept;

    // Any thread; no lock.
    int getHand() const noexcept { return hand.load (std::memory_order_relaxed); }
    int getOpenness() const noexcept { return openness.load (std::memory_order_relaxed); }
    float getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    // True for a pose whose flag is set, and while no pose is known.
    bool isActive() const noexcept;

    // Render thread (or a test); no lock: the colours were read by the caller.
    void paint (juce::Graphics& g, const LiveViewColours& colours) const;
    // Any thread; reads the current document's colours under the
    // application's document lock, then paints as above.
    void paint (juce::Graphics& g) const;

    static float quantise (double value) noexcept;

private:
    AtomicRectangle bounds;
    std::atomic<int> hand{0};
    std::atomic<int> openness{0};
    std::atomic<float> value{0.0f};
    std::atomic<bool> openActive{false};
    std::atomic<bool> closedActive{false};
};

} // namespace vimo
