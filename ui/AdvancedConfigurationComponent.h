#pragma once

#include "engine/GestureConfig.h"
#include "ui/ConfigSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vimo
{

class MidiMappingComponent;

// The advanced settings of one gesture in the mapping row's popup: data-output
// shaping (mode, scale, invert, limits, curve, attack, decay) and the MIDI form
// with its second controller. Each change builds a whole configuration and
// hands it to the owner row's listeners at once; hiding applies once more.
// Message thread only.
class AdvancedConfigurationComponent : public juce::Component,
                                       public juce::Slider::Listener,
                                       public juce::Button::Listener,
                                       public juce::ComboBox::Listener
{
public:
    static constexpr int width = 344;
    static constexpr int height = 400;

    explicit AdvancedConfigurationComponent (MidiMappingComponent& owner);
    ~AdvancedConfigurationComponent() override;

    void loadConfig (const GestureConfig& config);
    // Does nothing before the first loadConfig.
    void applyChanges();
    // The configuration applyChanges would send now; empty before the first load.
    std::optional<GestureConfig> buildConfig() const;

    void setContinuousControlsEnabled (bool on);

    // The controller the "14 bit" choice preselects for a first controller:
    // its least significant partner where MIDI names one, else controller 0.
    static int getFourteenBitPartner (int midicc) noexcept;

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void setVisible (bool shouldBeVisible) override;
    void resized() override;

    juce::ToggleButton continuousToggle, toggleModeToggle, invertToggle;
    juce::ToggleButton singleCcToggle, dualCcToggle, fourteenBitToggle;
    juce::GroupComponent dataOutputGroup, midiOutputGroup;
    juce::ComboBox secondControllerCombo;
    std::unique_ptr<ConfigSlider> scaleSlider, minSlider, maxSlider, curveSlider, attackSlider, decaySlider;

private:
    std::unique_ptr<ConfigSlider> makeSlider (double minimum, double maximum, double interval, const char* suffix);
    juce::Label& addLabel (const char* text);

    MidiMappingComponent& owner;
    std::optional<GestureConfig> loadedConfig;
    juce::OwnedArray<juce::Label> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedConfigurationComponent)
};

} // namespace vimo
