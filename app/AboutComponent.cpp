#include "app/AboutComponent.h"

namespace vimo
{

AboutComponent::AboutComponent()
{
    setName ("AboutComponent");
    setSize (400, 300);
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}

} // namespace vimo
