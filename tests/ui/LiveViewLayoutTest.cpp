/*
 * Checks the pure geometry behind the live view: for a width, a height and an active hand, where
 * each gesture cell, the two bar areas and the two hand silhouettes land. A table of cases feeds
 * one parameterised test, which looks a cell up by gesture id and compares rectangles, while two
 * plain tests check the slot grid and extreme sizes. The layout comes from a static function that
 * returns a value, so the tests need no component and no message loop.
 */
#include "ui/LiveViewLayout.h"

#include <gtest/gtest.h>

namespace
{
using vimo::GestureId;
using vimo::LiveViewLayout;
using Rect = juce::Rectangle<int>;

// Scans the slots for the id, so a case can name a gesture instead of a slot index. An id without
// a slot records a failure and gives an empty rectangle, and the calling test carries on.
Rect cellOf (const LiveViewLayout& layout, GestureId id)
{
    for (int slot = 0; slot < LiveViewLayout::numSlots; ++slot)
        if (LiveViewLayout::getCellId (slot) == id)
            return layout.cells[(size_t)slot];
    ADD_FAILURE() << "no cell " << id;
    return {};
}

struct LayoutCase
{
    const char* name;
    int width, height, activeHand;
    GestureId cell;
    Rect cellBounds;
    // Empty bars mean "not checked in this case", but an empty hand is a real expectation: that
    // silhouette must be empty.
    Rect leftBars, rightBars, leftHand, rightHand;
};

class LiveViewLayoutCases : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (LiveViewLayoutCases, placesCellsBarsAndSilhouettes)
{
    const auto& c = GetParam();
    const auto layout = LiveViewLayout::compute (c.width, c.height, c.activeHand);
    EXPECT_EQ (cellOf (layout, c.cell), c.cellBounds);
    if (! c.leftBars.isEmpty())
    {
        EXPECT_EQ (layout.leftBars, c.leftBars);
    }
    if (! c.rightBars.isEmpty())
    {
        EXPECT_EQ (layout.rightBars, c.rightBars);
    }
    EXPECT_EQ (layout.leftHand, c.leftHand);
    EXPECT_EQ (layout.rightHand, c.rightHand);
}

const Rect none;
// With 1281 x 721 and both hands, columns are 213 apart and rows 180, and cells are one pixel
// smaller: 212 x 179. The fourth row starts at 1 + 3 * 180 = 541, and bars over two columns are 2
// * 213 - 1 = 425 wide. One hand doubles the column step to 426. A hidden cell keeps its y and
// height but gets x -1000 and width 0. A single silhouette is a 721 square centred at (1281 - 721)
// / 2 = 280.
INSTANTIATE_TEST_SUITE_P (
    Layouts, LiveViewLayoutCases,
    ::testing::Values (
        LayoutCase{"bothHandsOddSize",
                   1281,
                   721,
                   0,
                   0x801,
                   {2, 1, 212, 179},
                   {2, 541, 425, 179},
                   {854, 541, 425, 179},
                   {0, 40, 640, 640},
                   {640, 40, 640, 640}},
        LayoutCase{"bothHandsLeftPresence",
                   1281,
                   721,
                   0,
                   0x101,
                   {428, 541, 212, 179},
                   none,
                   none,
                   {0, 40, 640, 640},
                   {640, 40, 640, 640}},
        LayoutCase{"bothHandsRightPresence",
                   1281,
                   721,
                   0,
                   0x102,
                   {641, 541, 212, 179},
                   none,
                   none,
                   {0, 40, 640, 640},
                   {640, 40, 640, 640}},
        LayoutCase{"bothHandsEvenSize",
                   1280,
                   720,
                   0,
                   0x801,
                   {1, 2, 212, 178},
                   {1, 539, 425, 178},
                   none,
                   {0, 40, 640, 640},
                   {640, 40, 640, 640}},
        LayoutCase{"rightOnlyFirstColumn",
                   1281,
                   721,
                   2,
                   0x302,
                   {2, 1, 425, 179},
                   none,
                   {428, 541, 851, 179},
                   {},
                   {280, 0, 721, 721}},
        LayoutCase{"rightOnlyLastColumn", 1281, 721, 2, 0x802, {854, 1, 425, 179}, none, none, {}, {280, 0, 721, 721}},
        LayoutCase{"rightOnlyPresence", 1281, 721, 2, 0x102, {2, 541, 425, 179}, none, none, {}, {280, 0, 721, 721}},
        LayoutCase{
            "rightOnlyHidesLeftCells", 1281, 721, 2, 0x801, {-1000, 1, 0, 179}, none, none, {}, {280, 0, 721, 721}},
        LayoutCase{"leftOnlyHidesRightCells",
                   1281,
                   721,
                   1,
                   0x802,
                   {-1000, 1, 0, 179},
                   {2, 541, 851, 179},
                   none,
                   {280, 0, 721, 721},
                   {}},
        LayoutCase{"unknownHandCountsAsBoth",
                   1281,
                   721,
                   7,
                   0x801,
                   {2, 1, 212, 179},
                   none,
                   none,
                   {0, 40, 640, 640},
                   {640, 40, 640, 640}}),
    [] (const ::testing::TestParamInfo<LayoutCase>& param) { return std::string (param.param.name); });

TEST (LiveViewLayout, gridHoldsTwentyCellsMirroredWithFourEmptySlotsUnderTheBars)
{
    int cells = 0;
    for (int slot = 0; slot < LiveViewLayout::numSlots; ++slot)
    {
        const auto id = LiveViewLayout::getCellId (slot);
        const int row = slot / 6, column = slot % 6;
        // In the bottom row only the two middle columns, slots 20 and 21, hold cells; slots 18,
        // 19, 22 and 23 lie under the bars and give id 0.
        if (row == 3 && column != 2 && column != 3)
        {
            EXPECT_EQ (id, 0u) << slot;
            continue;
        }
        ++cells;
        // The mirror slot counts columns from the other side, so slot 1 pairs with slot 4. Both
        // must be of the same kind (0xf00), and the lowest digit gives the hand: 1 in the left
        // half, 2 in the right.
        const auto mirror = LiveViewLayout::getCellId (row * 6 + 5 - column);
        EXPECT_EQ (id & 0xf00, mirror & 0xf00) << slot;
        EXPECT_EQ (id & 0xf, column < 3 ? 1u : 2u) << slot;
    }
    EXPECT_EQ (cells, 20);
    EXPECT_EQ (LiveViewLayout::getCellId (-1), 0u);
    EXPECT_EQ (LiveViewLayout::getCellId (24), 0u);
}

TEST (LiveViewLayout, sizesOfZeroOrAbsurdGiveRectanglesTheFrameNeverDraws)
{
    // Covers zero, a very narrow view, negative sizes and 2^30, where unbounded arithmetic could
    // overflow an int. The checks are upper limits: 32767 for the right edge of the bars and a
    // sixth of that, 5461, for a cell.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{66, 500}, std::pair{-5, -5}, std::pair{1 << 30, 1 << 30}})
    {
        const auto layout = LiveViewLayout::compute (w, h, 0);
        EXPECT_LE (layout.leftBars.getRight(), 32767);
        EXPECT_LE (layout.cells[0].getWidth(), 32767 / 6);
    }
}

} // namespace
