#include "app/QuickStartComponent.h"

namespace vimo
{

QuickStartComponent::QuickStartComponent()
{
    setName ("QuickStartComponent");
    setSize (640, 480);
}

QuickStartComponent::~QuickStartComponent() = default;

void QuickStartComponent::showNextStep()
{
    currentStep = juce::jmin (numSteps - 1, currentStep + 1);
}

void QuickStartComponent::showPreviousStep()
{
    currentStep = juce::jmax (0, currentStep - 1);
}

void QuickStartComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}

} // namespace vimo
