/*
 * Keeps the latest value, hand and pose of one gesture in separate atomics and fills a rectangle
 * in the matching colour. Writers on other threads never block painting, which reads whatever is
 * stored at that moment.
 */
#include "ui/GestureRenderer.h"

#include "engine/GestureId.h"
#include "ui/LiveViewColours.h"

#include <cmath>

namespace vimo
{

float GestureRenderer::quantise (double v) noexcept
{
    if (! std::isfinite (v))
        return 0.0f;
    // Far beyond any boundary a value only saturates the cell; the limit keeps
    // the arithmetic finite.
    v = juce::jlimit (-1.0e6, 1.0e6, v);
    // Rounds to the nearest step: 0.123 becomes 36.9 steps, is rounded to 37 and kept as about
    // 0.1233.
    return (float)(std::floor (v * 300.0 + 0.5) / 300.0);
}

void GestureRenderer::setValue (int newHand, int newOpenness, double newValue)
{
    // Three independent stores: a reader in between may pair the new hand with the old value,
    // which the next frame puts right.
    hand.store (newHand, std::memory_order_relaxed);
    openness.store (newOpenness, std::memory_order_relaxed);
    value.store (quantise (newValue), std::memory_order_relaxed);
}

void GestureRenderer::setActive (int pose, bool active) noexcept
{
    if (pose == opennessClosed)
        closedActive.store (active, std::memory_order_relaxed);
    else if (pose == opennessOpen)
        openActive.store (active, std::memory_order_relaxed);
}

bool GestureRenderer::isActive() const noexcept
{
    switch (getOpenness())
    {
        case opennessOpen:
            return openActive.load (std::memory_order_relaxed);
        case opennessClosed:
            return closedActive.load (std::memory_order_relaxed);
        default:
            return true;
    }
}

void GestureRenderer::paint (juce::Graphics& g, const LiveViewColours& colours) const
{
    const auto colour = colours.forValue (getValue(), isActive());
    // A fully transparent colour leaves the background untouched, so the fill is skipped.
    if (colour.isTransparent())
        return;
    g.setColour (colour);
    g.fillRect (getBounds());
}

void GestureRenderer::paint (juce::Graphics& g) const
{
    paint (g, LiveViewColours::read());
}

} // namespace vimo
