#include "app/PreferencesComponent.h"

#include "app/StoredSettings.h"
#include "engine/AccessPoints.h"
#include "engine/LeapHandler.h"

namespace vimo
{

PreferencesComponent::PreferencesComponent()
{
    setName ("PreferencesComponent");
    setSize (480, 320);
}

PreferencesComponent::~PreferencesComponent() = default;

void PreferencesComponent::loadSettings()
{
    auto* leap = AccessPoints::getLeapHandler();
    auto* settings = getGlobalProperties();
    if (leap == nullptr || settings == nullptr)
        return;

    leap->setDexterityDetection (juce::jlimit (1, 4, settings->getIntValue ("dexterityDetection", 1)));
    leap->setOpennessDetection (juce::jlimit (1, 20, settings->getIntValue ("opennessDetection", 4)));
}

void PreferencesComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}

} // namespace vimo
