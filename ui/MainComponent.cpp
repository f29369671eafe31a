#include "ui/MainComponent.h"

namespace vimo
{

MainComponent::MainComponent (GestureQueue& queue) : gestureQueue (queue)
{
    juce::ignoreUnused (gestureQueue);
    setSize (1280, 720);
}

MainComponent::~MainComponent() = default;

void MainComponent::setControllerConnected (bool connected)
{
    controllerConnected = connected;
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safe != nullptr)
                safe->repaint();
        });
}

void MainComponent::setConfigPanelVisible (bool visible)
{
    configPanelVisible = visible;
}
void MainComponent::setConfigLegendVisible (bool visible)
{
    configLegendVisible = visible;
}
void MainComponent::setLiveViewVisible (bool visible)
{
    liveViewVisible = visible;
}

void MainComponent::setConfigPanelLayout (bool compact, int hand)
{
    configPanelCompact = compact;
    activeHand = hand;
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::grey);
    g.setFont (24.0f);
    g.drawText (controllerConnected ? "Hands connected" : "Waiting for hands", getLocalBounds(),
                juce::Justification::centred);
}

} // namespace vimo
