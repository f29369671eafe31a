/*
 * Gives the pages a common look by setting text and colours directly on the controls they pass in,
 * and offers two helpers for adding children and closing the window around a page. It keeps no
 * state, and the controls stay owned by the caller.
 */
#include "app/PageStyle.h"

namespace vimo
{

// The text serves as the translation key and is shown as it stands when no translation exists.
void PageStyle::group (juce::GroupComponent& group, const juce::String& text)
{
    group.setText (juce::translate (text));
    group.setColour (juce::GroupComponent::outlineColourId, juce::Colour (0xff666666));
    group.setColour (juce::GroupComponent::textColourId, juce::Colours::white);
}

void PageStyle::label (juce::Label& label, const juce::String& text)
{
    // Set without notification, so label listeners do not take the initial text for an edit.
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void PageStyle::toggle (juce::ToggleButton& toggle, const juce::String& text)
{
    toggle.setButtonText (juce::translate (text));
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
}

void PageStyle::barSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    // The true makes the value box read-only: the value is changed by dragging, not typing.
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, true, 80, 20);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff202020));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff666666));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff666666));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff666666));
}

// Later children lie in front of earlier ones. The parent stores plain pointers and deletes none
// of them.
void PageStyle::add (juce::Component& parent, std::initializer_list<juce::Component*> children)
{
    for (auto* child : children)
        parent.addAndMakeVisible (child);
}

// Runs the window's own override, so each window decides what closing means. That may destroy the
// page, so a caller should not touch it afterwards. A page outside a DocumentWindow is left alone.
void PageStyle::closeParentWindow (juce::Component& page)
{
    if (auto* window = page.findParentComponentOfClass<juce::DocumentWindow>())
        window->closeButtonPressed();
}

} // namespace vimo
