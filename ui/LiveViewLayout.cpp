#include "ui/LiveViewLayout.h"

#include <cmath>

namespace vimo
{

namespace
{
// Pitch, left/right and up/down on top; back/forth distance, roll and
// back/forth in the middle; up/down distance, left/right distance and yaw
// below; presence beside the bars.
constexpr GestureId grid[LiveViewLayout::numSlots] = {0x801, 0x201, 0x301, 0x302, 0x202, 0x802, //
                                                      0x701, 0x901, 0x401, 0x402, 0x902, 0x702, //
                                                      0x601, 0x501, 0xA01, 0xA02, 0x502, 0x602, //
                                                      0,     0,     0x101, 0x102, 0,     0};
} // namespace

GestureId LiveViewLayout::getCellId (int slot) noexcept
{
    return slot >= 0 && slot < numSlots ? grid[slot] : 0;
}

LiveViewLayout LiveViewLayout::compute (int W, int H, int a) noexcept
{
    // Sizes come from an atomic copy of the view's size; keep the arithmetic
    // far from overflow whatever they are.
    W = juce::jlimit (0, 32767, W);
    H = juce::jlimit (0, 32767, H);
    if (a != 1 && a != 2)
        a = 0;

    LiveViewLayout layout;
    const int e = a != 0 ? juce::jmin (H, W) : juce::jmin (H, W / 2);
    const int f = (W - 2 * e) / 4, g = (H - e) / 2, h = (W - e) / 2;
    using Rect = juce::Rectangle<int>;
    layout.leftHand = a == 0 ? Rect (f, g, e, e) : a == 1 ? Rect (h, g, e, e) : Rect();
    layout.rightHand = a == 0 ? Rect (W / 2 + f, g, e, e) : a == 2 ? Rect (h, g, e, e) : Rect();

    const int n = a == 0 ? 6 : 3;
    const int t = (int)std::floor ((double)(W - 1) / n);
    const int m = (int)std::trunc ((double)(W - t * n - 1) * 0.5);
    const int r = (int)std::floor ((double)(H - 1) * 0.25);
    const int k = (H - 1 - 4 * r) / 2;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const int c = slot % numColumns, row = slot / numColumns;
        const bool leftColumn = c < 3;
        int x = m + 1 + c * t, width = t - 1;
        if ((a == 1 && ! leftColumn) || (a == 2 && leftColumn))
        {
            x = -1000;
            width = 0;
        }
        else if (a == 2)
            x = m + 1 + (c - 3) * t;
        layout.cells[(size_t)slot] = {x, k + 1 + row * r, width, r - 1};
    }

    const int barsY = k + 1 + 3 * r;
    layout.leftBars = {m + 1, barsY, 2 * t - 1, r - 1};
    layout.rightBars = {a == 2 ? m + 1 + t : m + 1 + 4 * t, barsY, 2 * t - 1, r - 1};
    return layout;
}

} // namespace vimo
