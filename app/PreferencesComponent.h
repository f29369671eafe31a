#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The preferences page. Until its controls exist it only hands the stored
// detection modes to the Leap handler at start-up.
class PreferencesComponent : public juce::Component
{
public:
    PreferencesComponent();
    ~PreferencesComponent() override;

    // Message thread; no lock. Reads the detection modes from the settings and
    // applies them to the Leap handler.
    void loadSettings();

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesComponent)
};

} // namespace vimo
