#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vimo
{

// Where the controls of a mapping row go in its four layouts (full or compact,
// both hands or one), as plain numbers. Any thread; no state.
class MidiMappingLayout
{
public:
    enum Control
    {
        enableToggle,
        channelLabel,
        messageLabel,
        offsetLabel,
        restLabel,
        advancedLabel,
        muteButton,
        soloButton,
        numControls
    };

    struct Title
    {
        juce::Rectangle<int> bounds;
        float fontHeight;
    };

    // Controls that the layout does not show go here, keeping their size.
    static constexpr juce::Point<int> hiddenPosition{-1000, -1000};

    // activeHand: 0 both, 1 left only, 2 right only.
    static juce::Rectangle<int> getRowSize (bool compact, int activeHand) noexcept;
    // Slot 0-3 (left open, left closed, right closed, right open), after the
    // one-hand moves: the right slots take the left columns when only the
    // right hand is shown, and the hidden hand goes to hiddenPosition.
    static juce::Rectangle<int> getControlBounds (Control control, int slot, bool compact, int activeHand) noexcept;
    // hand 0 left, 1 right.
    static juce::Rectangle<int> getLinkBounds (int hand, bool compact, int activeHand) noexcept;
    static Title getTitle (bool compact, int activeHand) noexcept;
    // The lightened band behind a hand, from its first enable toggle's position.
    static juce::Rectangle<int> getHighlightBand (juce::Point<int> firstEnableToggle, bool compact) noexcept;

private:
    static juce::Rectangle<int> getTableBounds (Control control, int slot, bool compact) noexcept;
    static juce::Rectangle<int> moveForActiveHand (juce::Rectangle<int> bounds, juce::Point<int> leftCounterpart,
                                                   bool isRight, int activeHand) noexcept;
};

} // namespace vimo
