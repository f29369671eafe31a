#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The guided tour: four steps and a closing page, paged by the arrow buttons
// or by horizontal swipes the application forwards. The step survives hiding;
// only "Close" on the closing page starts the tour over. Message thread only.
class QuickStartComponent : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int numSteps = 5;

    QuickStartComponent();
    ~QuickStartComponent() override;

    // Message thread. Shows and hides the buttons for the current step.
    void updateButtons();
    // Message thread. Posts a click of the arrow button, handled later like the user's own.
    void showNextStep();
    void showPreviousStep();
    int getCurrentStep() const noexcept { return currentStep; }
    const juce::String& getTitle (int step) const { return titles.getReference (step); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::ImageButton& getPreviousButton() noexcept { return previousButton; }
    juce::ImageButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

private:
    juce::Image step2Picture, step3Picture, step4Picture;
    int currentStep = 0;
    juce::StringArray titles, texts;
    const juce::Image* pictures[numSteps] = {};
    juce::ImageButton previousButton, nextButton;
    juce::TextButton closeButton;
    juce::Image step1Picture, logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickStartComponent)
};

} // namespace vimo
