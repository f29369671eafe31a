#include "app/HelpBrowserComponent.h"

namespace vimo
{

HelpBrowserComponent::HelpBrowserComponent (const juce::String& pageUrl) : url (pageUrl)
{
    setName ("HelpBrowserComponent");
    setSize (720, 710);
}

HelpBrowserComponent::~HelpBrowserComponent() = default;

void HelpBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}

} // namespace vimo
