#pragma once

#include "engine/GestureId.h"
#include "ui/AtomicRectangle.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

namespace vimo
{

struct LiveViewColours;

// The 20 bars of one hand under the grid: the last value any output port sent
// for each of the hand's gestures. The two hands' strips mirror each other:
// open poses at the outer ends, the same kind at the same distance from the
// middle of the view.
struct HandValueBars
{
    enum Mode
    {
        none = 0,
        sevenBit = 1,
        fourteenBit = 2,
        bipolar = 3,
        sixteenBit = 4
    };

    static constexpr int numBars = 20;

    explicit HandValueBars (int handNumber) noexcept : hand (handNumber) {}

    // Message thread or render thread (the view's layout); any thread reads.
    void setBounds (juce::Rectangle<int> r) noexcept { bounds.set (r); }
    juce::Rectangle<int> getBounds() const noexcept { return bounds.get(); }

    // The ports' sending threads; no lock. An openness other than open or
    // closed, or a kind outside the ten, stores nothing; NaN is kept as 0.
    void setValue (int openness, int kind, int mode, double value) noexcept;

    // Any thread; no lock.
    float getValue (int bar) const noexcept { return values[(size_t)bar].load (std::memory_order_relaxed); }
    int getMode (int bar) const noexcept { return modes[(size_t)bar].load (std::memory_order_relaxed); }

    // The bar of (openness, kind) for this hand, or -1.
    static int slotFor (int hand, int openness, int kind) noexcept;

    // The rectangle bar `bar` fills for this mode and value inside `area`, or
    // an empty one; never taller than the area.
    static juce::Rectangle<float> barArea (juce::Rectangle<int> area, int bar, int mode, float value) noexcept;

    // Render thread (or a test); no lock: the colours were read by the caller.
    void paint (juce::Graphics& g, const LiveViewColours& colours) const;
    // Any thread; reads the current document's colours under the
    // application's document lock, then paints as above.
    void paint (juce::Graphics& g) const;

    const int hand;
    AtomicRectangle bounds;
    std::array<std::atomic<float>, numBars> values{};
    std::array<std::atomic<int>, numBars> modes{};
};

} // namespace vimo
