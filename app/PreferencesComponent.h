#pragma once

#include "app/DetectionModesTarget.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The preferences page: five keys of the settings file, each stored the moment
// it changes; the detection modes and the frame-rate limit also take effect at
// once. Message thread only.
class PreferencesComponent : public juce::Component, public juce::Button::Listener, public juce::Slider::Listener
{
public:
    // Message thread. Null arguments mean the application's settings file and
    // Leap handler, looked up at each use.
    explicit PreferencesComponent (juce::PropertiesFile* settings = nullptr, DetectionModesTarget* target = nullptr);
    ~PreferencesComponent() override;

    // Message thread; no lock. Sets the controls from the settings and applies
    // the detection modes.
    void loadSettings();

    // Any thread; the properties file has its own lock. Whether the live view
    // drops to 4 frames per second in the background.
    static bool isBackgroundFrameRateLimited (const juce::PropertiesFile* settings);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    juce::ToggleButton openLastDocumentToggle, restoreWindowVisibilityToggle, limitBackgroundFpsToggle;
    juce::ToggleButton smartDexterityToggle, sideDexterityToggle, firstSeenLeftToggle, firstSeenRightToggle;
    juce::Slider robustnessSlider;
    juce::TextButton okButton;

private:
    juce::PropertiesFile* properties() const;
    void applyDexterity (int mode);
    void applyOpenness (int frames);
    void storeDexterityDetection();

    juce::PropertiesFile* const settingsOverride;
    DetectionModesTarget* const targetOverride;

    juce::GroupComponent applicationGroup, dexterityGroup, opennessGroup;
    juce::Label startupLabel, performanceLabel, robustnessLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesComponent)
};

} // namespace vimo
