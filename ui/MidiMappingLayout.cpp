/*
 * Computes the bounds of the mapping controls from fixed tables. A lookup gives the two-hand
 * position, and moveForActiveHand then shifts or hides it when one hand is shown, so only the full
 * and compact two-hand layouts need tables.
 */
#include "ui/MidiMappingLayout.h"

namespace vimo
{

namespace
{
// One control across the four slots: each slot has its own x, while y and size are shared.
struct Row
{
    int x[4];
    int y, width, height;
};

// Indexed by MidiMappingLayout::Control.
constexpr Row fullTable[] = {
    {{20, 68, 116, 164}, 44, 44, 52},  {{26, 74, 122, 170}, 96, 32, 23},  {{26, 74, 122, 170}, 113, 32, 23},
    {{22, 70, 118, 166}, 130, 40, 23}, {{22, 70, 118, 166}, 147, 40, 23}, {{22, 70, 118, 166}, 164, 40, 23},
    {{21, 69, 117, 165}, 188, 20, 20}, {{43, 91, 139, 187}, 188, 20, 20},
};

constexpr Row compactTable[] = {
    {{4, 37, 70, 103}, 40, 33, 40},   {{5, 37, 69, 101}, 80, 36, 23},   {{5, 37, 69, 101}, 97, 36, 23},
    {{5, 37, 69, 101}, 114, 36, 23},  {{5, 37, 69, 101}, 131, 36, 23},  {{5, 37, 69, 101}, 147, 36, 23},
    {{13, 45, 77, 109}, 172, 20, 20}, {{13, 45, 77, 109}, 193, 20, 20},
};

const juce::Rectangle<int> fullLinks[] = {{48, 78, 36, 18}, {144, 78, 36, 18}};
const juce::Rectangle<int> compactLinks[] = {{22, 66, 32, 14}, {88, 66, 32, 14}};
} // namespace

juce::Rectangle<int> MidiMappingLayout::getRowSize (bool compact, int activeHand) noexcept
{
    // One hand takes half the width: 115 of 230, or 71 of 142 in compact form.
    const bool oneHand = activeHand != 0;
    return {compact ? (oneHand ? 71 : 142) : (oneHand ? 115 : 230), 213};
}

juce::Rectangle<int> MidiMappingLayout::getTableBounds (Control control, int slot, bool compact) noexcept
{
    // Indexes without a range check, so callers must validate control and slot first.
    const auto& row = (compact ? compactTable : fullTable)[control];
    return {row.x[slot], row.y, row.width, row.height};
}

// With only the right hand shown, the full layout's enable toggle of slot 2 moves from x 116 to
// 20, the column of slot 0. Only positions change, never sizes.
juce::Rectangle<int> MidiMappingLayout::moveForActiveHand (juce::Rectangle<int> bounds,
                                                           juce::Point<int> leftCounterpart, bool isRight,
                                                           int activeHand) noexcept
{
    if (activeHand == 1 && isRight)
        return bounds.withPosition (hiddenPosition);
    if (activeHand == 2)
        return bounds.withPosition (isRight ? leftCounterpart : hiddenPosition);
    return bounds;
}

juce::Rectangle<int> MidiMappingLayout::getControlBounds (Control control, int slot, bool compact,
                                                          int activeHand) noexcept
{
    // Also rejects numControls, which would index past the eight table rows; the caller gets an
    // empty rectangle.
    if (control < 0 || control >= numControls || slot < 0 || slot > 3)
        return {};
    // Right closed takes the place of left open, right open that of left closed.
    const int counterpart = slot >= 2 ? slot - 2 : slot;
    return moveForActiveHand (getTableBounds (control, slot, compact),
                              getTableBounds (control, counterpart, compact).getPosition(), slot >= 2, activeHand);
}

juce::Rectangle<int> MidiMappingLayout::getLinkBounds (int hand, bool compact, int activeHand) noexcept
{
    if (hand < 0 || hand > 1)
        return {};
    const auto* links = compact ? compactLinks : fullLinks;
    // The left link serves as the counterpart, so the right one moves from x 144 to 48 in the full
    // layout.
    return moveForActiveHand (links[hand], links[0].getPosition(), hand == 1, activeHand);
}

MidiMappingLayout::Title MidiMappingLayout::getTitle (bool compact, int activeHand) noexcept
{
    const bool oneHand = activeHand != 0;
    if (compact)
        return oneHand ? Title{{-2, 6, 76, 32}, 15.0f} : Title{{0, 6, 142, 32}, 18.0f};
    return oneHand ? Title{{16, 6, 96, 34}, 17.0f} : Title{{16, 8, 192, 32}, 21.0f};
}

juce::Rectangle<int> MidiMappingLayout::getHighlightBand (juce::Point<int> p, bool compact) noexcept
{
    // The width spans both slots of a hand: two columns 48 apart in full form, two toggles 33 wide
    // in compact form.
    return compact ? juce::Rectangle<int> (p.x, p.y - 4, 66, 172) : juce::Rectangle<int> (p.x - 4, p.y - 4, 96, 172);
}

} // namespace vimo
