#include "app/SettingsComponent.h"

namespace vimo
{

SettingsComponent::SettingsComponent()
{
    setName ("SettingsComponent");
    setSize (600, 520);
}

SettingsComponent::~SettingsComponent() = default;

void SettingsComponent::updateFromDocument (VimoDocument*) {}

void SettingsComponent::setMidiOutputDevices (const juce::StringArray& names)
{
    midiOutputDevices = names;
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}

} // namespace vimo
