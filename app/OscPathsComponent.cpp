#include "app/OscPathsComponent.h"

OscPathsComponent::OscPathsComponent()
{
    setName ("OscPathsComponent");
    setSize (520, 400);
}

OscPathsComponent::~OscPathsComponent() = default;

juce::TextEditor* OscPathsComponent::getEditorForGesture (vimo::GestureId)
{
    return nullptr;
}

void OscPathsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}
