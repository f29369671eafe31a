/*
 * Frames the scrolling list of path editors with a titled border and two buttons, and passes
 * clicks on. Edits do not go through this class: the inner component commits them itself, and
 * "defaults" changes the document rather than the editors.
 */
#include "app/OscPathsComponent.h"

#include "app/PageStyle.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"

OscPathsComponent::OscPathsComponent()
{
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (10);
    // The true hands the inner component to the viewport, which deletes it; it is reached later
    // only through getViewedComponent.
    viewport.setViewedComponent (new OscPathsInnerComponent(), true);
    vimo::PageStyle::group (group, "OSC path settings");
    okButton.setButtonText (juce::translate ("ok"));
    defaultsButton.setButtonText (juce::translate ("defaults"));
    vimo::PageStyle::add (*this, {&viewport, &group, &okButton, &defaultsButton});
    okButton.addListener (this);
    defaultsButton.addListener (this);
    // Comes last because it triggers resized, which lays out the children set up above.
    setSize (700, 472);
}

OscPathsComponent::~OscPathsComponent() = default;

juce::TextEditor* OscPathsComponent::getEditorForGesture (vimo::GestureId id)
{
    auto* inner = dynamic_cast<OscPathsInnerComponent*> (viewport.getViewedComponent());
    return inner != nullptr ? inner->getEditorForGesture (id) : nullptr;
}

void OscPathsComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        vimo::PageStyle::closeParentWindow (*this);
    else if (button == &defaultsButton)
        if (auto* document = vimo::AccessPoints::getDocument())
            document->resetOscPaths();
}

void OscPathsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (vimo::PageStyle::pageColour));
}

// At 700 by 472 the viewport is 660 by 384 and sits inside the group's outline, with the buttons
// at x 266 and 350 below.
void OscPathsComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    viewport.setBounds (20, 28, w - 40, h - 88);
    group.setBounds (16, 16, w - 32, h - 72);
    okButton.setBounds (w / 2 - 84, h - 40, 72, 24);
    defaultsButton.setBounds (w / 2, h - 40, 72, 24);
    // Only the width follows the page. The inner component keeps its own height, which is what
    // makes it scroll.
    if (auto* inner = viewport.getViewedComponent())
        inner->setBounds (0, 0, viewport.getWidth() - 8, inner->getHeight());
}
