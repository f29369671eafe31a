#include "ui/MainComponent.h"

namespace vimo
{

MainComponent::MainComponent (GestureQueue& queue) : gestureQueue (queue)
{
    gesturesView = std::make_unique<GesturesViewComponent> (gestureQueue, this);
    addAndMakeVisible (*gesturesView);
    setSize (1280, 720);
}

MainComponent::~MainComponent()
{
    gesturesView = nullptr;
}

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
    resized();
}
void MainComponent::setConfigLegendVisible (bool visible)
{
    configLegendVisible = visible;
}
void MainComponent::setLiveViewVisible (bool visible)
{
    liveViewVisible = visible;
    gesturesView->setVisible (visible);
    resized();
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
    g.drawText (controllerConnected ? "Hands connected" : "Waiting for hands",
                getLocalBounds().withTop (gesturesView->isVisible() ? gesturesView->getBottom() : 0),
                juce::Justification::centred);
}

void MainComponent::resized()
{
    // The mapping panel's height below the live view.
    gesturesView->setBounds (getLocalBounds().withTrimmedBottom (configPanelVisible ? 225 : 0));
}

} // namespace vimo
