#pragma once

#include "engine/GestureId.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vimo
{

// Where the live view puts its cells, bars and silhouettes, in device pixels.
// A hand that is not shown gets its silhouette at (0, 0, 0, 0) and its cells
// at x = -1000 with width 0, out of sight and never hit.
struct LiveViewLayout
{
    static constexpr int numColumns = 6;
    static constexpr int numRows = 4;
    static constexpr int numSlots = numColumns * numRows;

    // The cell of grid slot row * 6 + column, or 0 for the four slots under
    // the value bars. Columns 0-2 are the left hand's, 3-5 mirror them.
    static GestureId getCellId (int slot) noexcept;

    // width and height in device pixels; activeHand 0 both, 1 left, 2 right.
    // Pure: any thread.
    static LiveViewLayout compute (int width, int height, int activeHand) noexcept;

    std::array<juce::Rectangle<int>, numSlots> cells;
    juce::Rectangle<int> leftBars, rightBars, leftHand, rightHand;
};

} // namespace vimo
