#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// A colour swatch bound to a shared value of hexadecimal ARGB text. A click
// opens a colour popup beside it; the swatch itself never writes the value.
// Message thread only.
class ColourEditorComponent : public juce::Component, public juce::Value::Listener
{
public:
    // Message thread. The undo manager may be null (no transaction is begun).
    ColourEditorComponent (juce::UndoManager* undoManager, const juce::Value& value, juce::Colour defaultColour,
                           bool canResetToDefault);
    ~ColourEditorComponent() override;

    // Message thread. The default colour while the text is empty.
    juce::Colour getColour() const;

    void valueChanged (juce::Value&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Message thread. Opens the popup; what a click does.
    void showPopup();

private:
    juce::UndoManager* const undoManager;
    juce::Value colourValue;
    juce::Colour lastColour{0x00000000};
    const juce::Colour defaultColour;
    const bool canResetToDefault;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourEditorComponent)
};

} // namespace vimo
