/*
 * Shows the captions for the mapping rows and a vertical line at the right edge. The constructor
 * creates the labels from the entries table, and resized places them for the full or compact
 * layout.
 */
#include "ui/MidiMappingLegend.h"

// The first four pairs of y values equal the channel to rest rows in MidiMappingLayout, for
// example 113 and 97 for the message, so change them together.
const std::array<MidiMappingLegend::Entry, MidiMappingLegend::numEntries> MidiMappingLegend::entries{{
    {"Output Channel", 96, 80, 1},
    {"MIDI Message", 113, 97, 5},
    {"Data Offset", 130, 114, 9},
    {"Rest Value", 147, 131, 9},
    {"Link Open/Close", 69, 53, 1},
    {"Mute/Solo", 187, 170, 9},
    {"Advanced", 164, 148, 9},
}};

MidiMappingLegend::MidiMappingLegend()
{
    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), juce::translate (entries[i].text));
        label->setFont (juce::Font (13.0f, juce::Font::plain));
        label->setJustificationType (juce::Justification::centredRight);
        label->setEditable (false, false, false);
        label->setExplicitFocusOrder (entries[i].focusOrder);
        label->setColour (juce::Label::textColourId, juce::Colour (0xff999999));
        label->setColour (juce::TextEditor::textColourId, juce::Colour (0xff999999));
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        label->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff999999));
        addAndMakeVisible (*label);
        labels[i] = std::move (label);
    }
    // Has to follow the loop, since it triggers resized, which uses every label.
    setSize (width, height);
}

void MidiMappingLegend::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact ? 1 : 0;
    // The size is the same in both layouts, so resized must be called directly.
    resized();
}

void MidiMappingLegend::resized()
{
    const bool isCompactNow = compact.load() != 0;
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i]->setBounds (0, isCompactNow ? entries[i].compactY : entries[i].fullY, 104, 23);

    // Without clearing, each call would add another line to the path.
    separator.clear();
    separator.startNewSubPath ((float)width, 0.0f);
    separator.lineTo ((float)width, (float)height);
    separator.closeSubPath();
}

void MidiMappingLegend::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff323232));
    // The stroke is centred on the right edge, so its outer half is clipped.
    g.strokePath (separator, juce::PathStrokeType (1.0f));
}
