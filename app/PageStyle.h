#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The look shared by the auxiliary pages: dark fill, grey group outlines,
// white texts and bar sliders. Each call also translates the text it sets.
class PageStyle
{
public:
    static constexpr juce::uint32 pageColour = 0xff111111;

    static void group (juce::GroupComponent& group, const juce::String& text);
    static void label (juce::Label& label, const juce::String& text);
    static void toggle (juce::ToggleButton& toggle, const juce::String& text);
    // Linear bar, read-only value text.
    static void barSlider (juce::Slider& slider);
    // Creation order is what the Tab key follows, so pages add in table order.
    static void add (juce::Component& parent, std::initializer_list<juce::Component*> children);
    // The page's window hides itself; nothing else happens.
    static void closeParentWindow (juce::Component& page);
};

} // namespace vimo
