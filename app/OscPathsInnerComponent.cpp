/*
 * Shows four path editors for each gesture group and ties every editor to a gesture id computed
 * from its row and slot. The tables below share those two indices, so looking up an editor by id
 * and an id by editor are the same search run in opposite directions. Return and focus loss both
 * end in one commit to the current document.
 */
#include "app/OscPathsInnerComponent.h"

#include "app/Artwork.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"

namespace
{
// Row k uses entry k here, in groupTypes and in kindIcons, so a reordering has to touch all three.
const char* const groupTitles[OscPathsInnerComponent::numGroups] = {
    "Hand Presence",      "Left & Right Position", "Left & Right Distance", "Up & Down Position",
    "Up & Down Distance", "Back & Forth Position", "Back & Forth Distance", "Pitch Inclination",
    "Roll Inclination",   "Yaw Inclination"};
// A gesture id is the row's base plus the slot's offset: row 2 is 0x500, and its left closed slot
// adds 0x21 to make 0x521.
const vimo::GestureId groupTypes[OscPathsInnerComponent::numGroups] = {0x100, 0x200, 0x500, 0x300, 0x600,
                                                                       0x400, 0x700, 0x800, 0x900, 0xA00};
// Slot order: left open, left closed, right closed, right open.
const vimo::GestureId slotOffsets[] = {0x11, 0x21, 0x22, 0x12};
// Indexed by slot like slotOffsets, and used to choose the hand drawing beside each editor.
const bool slotIsLeft[] = {true, true, false, false};
const bool slotIsOpen[] = {true, false, false, true};
// Tab order: left open, right open, left closed, right closed.
const int slotFocusOrder[] = {1, 3, 4, 2};
} // namespace

OscPathsInnerComponent::OscPathsInnerComponent()
{
    for (int k = 0; k < numGroups; ++k)
    {
        auto& title = titles[k];
        title.setText (juce::translate (groupTitles[k]), juce::dontSendNotification);
        title.setFont (juce::Font (16.0f, juce::Font::plain));
        title.setJustificationType (juce::Justification::centred);
        title.setEditable (false, false, false);
        title.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (title);

        for (int s = 0; s < numSlots; ++s)
        {
            auto& editor = editors[k][s];
            editor.setMultiLine (false);
            editor.setReturnKeyStartsNewLine (false);
            editor.setReadOnly (false);
            editor.setScrollbarsShown (true);
            editor.setCaretVisible (true);
            editor.setPopupMenuEnabled (true);
            // The default path is shown until the page is given the document's own; false keeps
            // the editor from announcing a change.
            editor.setText (vimo::getDefaultOscPath (groupTypes[k] + slotOffsets[s]), false);
            // Row 1 gets 5, 7, 8 and 6 in slot order. Counting starts at 1 because 0 means no
            // explicit order to the framework.
            editor.setExplicitFocusOrder (4 * k + slotFocusOrder[s]);
            editor.addListener (this);
            addAndMakeVisible (editor);

            hands[k][s] = vimo::Artwork::createHandIcon (slotIsLeft[s], slotIsOpen[s]);
        }
        kindIcons[k] = vimo::Artwork::createGestureKindIcon (k);
    }
    // Ten rows of 96 pixels plus 8 at the bottom. Set after the children are ready, since it runs
    // resized.
    setSize (648, 968);
}

OscPathsInnerComponent::~OscPathsInnerComponent() = default;

juce::TextEditor* OscPathsInnerComponent::getEditorForGesture (vimo::GestureId id)
{
    for (int k = 0; k < numGroups; ++k)
        for (int s = 0; s < numSlots; ++s)
            if (groupTypes[k] + slotOffsets[s] == id)
                return &editors[k][s];
    return nullptr;
}

vimo::GestureId OscPathsInnerComponent::getGestureForEditor (const juce::TextEditor& editor) const
{
    for (int k = 0; k < numGroups; ++k)
        for (int s = 0; s < numSlots; ++s)
            if (&editors[k][s] == &editor)
                return groupTypes[k] + slotOffsets[s];
    // 0 can mean "none" because the smallest id on this page is 0x111.
    return 0;
}

void OscPathsInnerComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    const auto id = getGestureForEditor (editor);
    if (id == 0)
        return;
    if (auto* document = vimo::AccessPoints::getDocument())
        document->setOscPath (id, editor.getText());
}

// Leaving a field commits even when nothing was typed, and leaving it after Return hands over the
// same text a second time.
void OscPathsInnerComponent::textEditorFocusLost (juce::TextEditor& editor)
{
    textEditorReturnKeyPressed (editor);
}

void OscPathsInnerComponent::resized()
{
    const int w = getWidth();
    // With a width of 652, half is 326: left editors span 40 to 322 and right ones 330 to 612,
    // leaving 40 pixels at each side for the hand drawings that paint adds.
    const int half = juce::roundToInt (w * 0.5);
    for (int k = 0; k < numGroups; ++k)
    {
        const int y0 = 96 * k;
        titles[k].setBounds (0, y0, w, 24);
        editors[k][leftOpen].setBounds (40, y0 + 32, half - 44, 24);
        editors[k][rightOpen].setBounds (half + 4, y0 + 32, half - 44, 24);
        editors[k][leftClosed].setBounds (40, y0 + 64, half - 44, 24);
        editors[k][rightClosed].setBounds (half + 4, y0 + 64, half - 44, 24);
    }
}

void OscPathsInnerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int w = getWidth();
    for (int k = 0; k < numGroups; ++k)
    {
        const float y0 = 96.0f * (float)k;
        // Must follow the Slot order, as hands is indexed by the same s. The heights match the
        // editor rows set in resized.
        const juce::Rectangle<float> places[numSlots] = {{3.0f, y0 + 31.0f, 33.0f, 24.0f},
                                                         {3.0f, y0 + 63.0f, 33.0f, 24.0f},
                                                         {(float)w - 37.0f, y0 + 63.0f, 33.0f, 24.0f},
                                                         {(float)w - 37.0f, y0 + 31.0f, 33.0f, 24.0f}};
        for (int s = 0; s < numSlots; ++s)
            hands[k][s]->drawWithin (g, places[s], juce::RectanglePlacement::centred, 0.9f);

        // Distance of the icon's left edge from the centre, larger for rows 1 to 6 with their
        // longer titles. Starting 3 pixels above the row centres the 30-pixel icon on the 24-pixel
        // title.
        const int d = k == 0 ? 86 : (k <= 6 ? 106 : 90);
        g.drawImageWithin (kindIcons[k], w / 2 - d, 96 * k - 3, 30, 30, juce::RectanglePlacement::centred);
    }
}
