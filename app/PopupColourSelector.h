#pragma once

#include "app/StoredSettings.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vimo
{

// The content of a swatch's call-out box: a colour selector over the stored
// swatches and, when allowed, "Reset to Default". Writes the shared value in
// display form whenever the chosen colour differs. Message thread only.
class PopupColourSelector : public juce::Component,
                            public juce::ChangeListener,
                            public juce::Value::Listener,
                            public juce::Button::Listener
{
public:
    // Message thread. Null settings mean the application's stored settings.
    PopupColourSelector (const juce::Value& value, juce::Colour defaultColour, bool canResetToDefault,
                         StoredSettings* settings = nullptr);
    ~PopupColourSelector() override;

    // Message thread.
    juce::Colour getColour() const;
    // Message thread. Writes only a colour that differs, never an empty text.
    void setColour (juce::Colour newColour);

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
    void resized() override;

    StoredSettings::ColourSelectorWithSwatches& getSelector() noexcept { return selector; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }

private:
    StoredSettings::ColourSelectorWithSwatches selector;
    juce::TextButton resetButton{juce::translate ("Reset to Default")};
    juce::Value colourValue;
    const juce::Colour defaultColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupColourSelector)
};

} // namespace vimo
