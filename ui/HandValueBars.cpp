/*
 * Keeps the last value and mode for each of a hand's 20 bars and paints them as columns. setValue
 * maps openness and kind to a slot and stores into atomics; paint reads them back and has barArea
 * turn each pair into a rectangle, where an empty one means nothing to draw.
 */
#include "ui/HandValueBars.h"

#include "ui/LiveViewColours.h"

#include <cmath>

namespace vimo
{

int HandValueBars::slotFor (int hand, int openness, int kind) noexcept
{
    if ((openness != opennessOpen && openness != opennessClosed) || kind < 0x100 || kind > 0xA00 || (kind & 0xff) != 0)
        return -1;
    int n = kind / 0x100;
    int pose = openness == opennessOpen ? 1 : 2;
    // The right hand mirrors the left, slot s becoming 19 - s: open with kind 0x300 is slot 2 on
    // the left and 17 on the right.
    if (hand == handRight)
    {
        n = 11 - n;
        pose = 3 - pose;
    }
    else if (hand != handLeft)
        return -1;
    return n - 1 + 10 * (pose - 1);
}

void HandValueBars::setValue (int openness, int kind, int mode, double value) noexcept
{
    const int slot = slotFor (hand, openness, kind);
    if (slot < 0)
        return;
    values[(size_t)slot].store (std::isnan (value) ? 0.0f : (float)value, std::memory_order_relaxed);
    modes[(size_t)slot].store (mode, std::memory_order_relaxed);
}

juce::Rectangle<float> HandValueBars::barArea (juce::Rectangle<int> area, int bar, int mode, float v) noexcept
{
    // 20 bars with 21 one-pixel gaps: a width of 221 gives bars 10 wide, starting at 1, 12 and so
    // on to 210.
    const float bw = (float)(area.getWidth() - 21) / 20.0f;
    const float fh = (float)(area.getHeight() - 1);
    const float left = (float)area.getX() + (float)bar * bw + (float)bar + 1.0f;
    const float bottom = (float)(area.getY() + area.getHeight());
    if (! std::isfinite (v) || bw <= 0.0f || fh <= 0.0f)
        return {};

    float height = 0.0f;
    switch (mode)
    {
        case sevenBit:
            height = std::abs (std::trunc (v)) * fh / 127.0f;
            break;
        case fourteenBit:
            // The sign is kept here, so a negative value is clamped to zero height and not drawn.
            height = v * fh / 16383.0f;
            break;
        case bipolar:
            height = std::abs (v) * fh * 0.5f;
            break;
        case sixteenBit:
            height = std::abs (v) * fh / 65535.0f;
            break;
        default:
            return {};
    }
    height = juce::jlimit (0.0f, mode == bipolar ? fh * 0.5f : fh, height);

    if (mode != bipolar)
        return {left, bottom - height, bw, height};
    // Bipolar bars grow from the middle: at height 201 and y 0, 0.5 covers 50 to 100 and -0.5
    // covers 100 to 150.
    const float middle = (float)(area.getY() + area.getHeight() / 2);
    return {left, v >= 0.0f ? middle - height : middle, bw, height};
}

void HandValueBars::paint (juce::Graphics& g, const LiveViewColours& colours) const
{
    const auto area = getBounds();
    for (int bar = 0; bar < numBars; ++bar)
    {
        // Each atomic is read once, so the bar's shape and colour come from the same pair.
        const int mode = getMode (bar);
        const float v = getValue (bar);
        const auto r = barArea (area, bar, mode, v);
        if (r.isEmpty())
            continue;
        const bool negative = (mode == sevenBit || mode == bipolar) && v < 0.0f;
        g.setColour (colours.forBar (negative));
        g.fillRect (r);
    }
}

void HandValueBars::paint (juce::Graphics& g) const
{
    paint (g, LiveViewColours::read());
}

} // namespace vimo
