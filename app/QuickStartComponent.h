#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The quick start page, paged through by swipes; its steps come with the page.
class QuickStartComponent : public juce::Component
{
public:
    QuickStartComponent();
    ~QuickStartComponent() override;

    static constexpr int numSteps = 6;

    // Message thread; no lock.
    void showNextStep();
    void showPreviousStep();
    int getCurrentStep() const noexcept { return currentStep; }

    void paint (juce::Graphics&) override;

private:
    int currentStep = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickStartComponent)
};

} // namespace vimo
