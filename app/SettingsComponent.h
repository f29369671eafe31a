#pragma once

#include "app/BoundarySlider.h"
#include "app/ColourEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vimo
{

class VimoDocument;

// The document settings page: MIDI and OSC output, display colours, smoothing,
// background image, active hands and both hands' boundaries. It holds no
// document pointer: each handler edits the document that is current when it
// runs, and the application refreshes the page after every document change.
// Only a finished boundary drag is undoable. Message thread only.
class SettingsComponent : public juce::Component,
                          public juce::Value::Listener,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          public juce::Slider::Listener
{
public:
    SettingsComponent();
    ~SettingsComponent() override;

    // Message thread; reads the document under its read lock. Writes back only
    // through the sliders' asynchronous notifications and the colour values.
    void updateFromDocument (VimoDocument* document);
    // Message thread. Replaces the MIDI output choices without notification.
    void setMidiOutputDevices (const juce::StringArray& names);

    // Message thread. Decodes the file and stores it as the background, shrunk
    // to what a saved document may hold; false (and a warning box) when the file
    // is no readable image.
    bool chooseBackgroundImage (const juce::File& file);
    // Within 8192 pixels a side and 8192 × 4320 pixels in all, proportions kept.
    static juce::Image fitToDocumentLimits (const juce::Image& image);
    // Message thread. Closes an open file chooser (at quit).
    void dismissFileChooser();

    // Message thread; no notification; document units.
    void setLeftXRange (double minimum, double maximum);
    void setLeftYRange (double minimum, double maximum);
    void setLeftZRange (double minimum, double maximum);
    void setLeftPitchRange (double minimum, double maximum);
    void setLeftRollRange (double minimum, double maximum);
    void setLeftYawRange (double minimum, double maximum);
    void setRightXRange (double minimum, double maximum);
    void setRightYRange (double minimum, double maximum);
    void setRightZRange (double minimum, double maximum);
    void setRightPitchRange (double minimum, double maximum);
    void setRightRollRange (double minimum, double maximum);
    void setRightYawRange (double minimum, double maximum);

    void valueChanged (juce::Value&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The controls, reachable for tests and for the application's refresh.
    juce::Value positiveColour, negativeColour, disabledColour;
    juce::ComboBox midiOutput;
    juce::Slider midiDecimation, oscDecimation, smoothing;
    juce::TextEditor oscHost, oscPort;
    juce::ToggleButton oscEnabled, bothHands, leftHand, rightHand;
    juce::TextButton okButton, browseButton, clearButton;
    std::unique_ptr<ColourEditorComponent> positiveEditor, negativeEditor, disabledEditor;

    enum Hand
    {
        left,
        right
    };
    enum Span
    {
        x,
        y,
        z,
        pitch,
        roll,
        yaw,
        numSpans
    };
    BoundarySlider& boundarySlider (Hand hand, Span span) noexcept { return *boundaries[hand][span]; }

private:
    void storeHandBoundaries (Hand hand);

    juce::GroupComponent backgroundGroup, activeHandsGroup, colourGroup, midiGroup, oscGroup, filteringGroup;
    juce::Label imageHint, midiOutputLabel, positiveLabel, negativeLabel, disabledLabel, midiDecimationLabel,
        oscHostLabel, oscDecimationLabel, smoothingLabel;
    juce::GroupComponent boundaryGroups[2];
    juce::Label boundaryLabels[2][numSpans];
    std::unique_ptr<BoundarySlider> boundaries[2][numSpans];
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

} // namespace vimo
