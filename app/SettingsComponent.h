#pragma once

namespace vimo
{
class VimoDocument;
}

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The document settings page; its controls come with the page itself.
class SettingsComponent : public juce::Component
{
public:
    SettingsComponent();
    ~SettingsComponent() override;

    // Message thread; no lock.
    void updateFromDocument (VimoDocument* document);
    // Message thread; no lock. Replaces the MIDI output choices.
    void setMidiOutputDevices (const juce::StringArray& names);
    const juce::StringArray& getMidiOutputDevices() const noexcept { return midiOutputDevices; }

    void paint (juce::Graphics&) override;

private:
    juce::StringArray midiOutputDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

} // namespace vimo
