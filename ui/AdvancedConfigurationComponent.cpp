/*
 * Lets the user edit the finer settings of one gesture mapping: scaling, limits, curve, timing and
 * how the value goes out as MIDI controllers. loadConfig keeps a copy of the configuration and
 * fills the controls from it; buildConfig lays the controls' values over that copy, and
 * applyChanges passes the result to the owning row. Edits to sliders, buttons and the combo box
 * all end in applyChanges, as does hiding the component. Until loadConfig has been called there is
 * no copy to build on, and nothing is sent.
 */
#include "ui/AdvancedConfigurationComponent.h"

#include "ui/MidiControllerNames.h"
#include "ui/MidiMappingComponent.h"

#include <cmath>

namespace vimo
{

namespace
{
// A value no slider can show (a NaN from the document's API) shows the default.
double sane (double value, double fallback) noexcept
{
    return std::isnan (value) ? fallback : value;
}

// The slider rounds to its interval in binary, so -12.34 may come back as
// -12.340000000000002; merely opening and closing the popup must not make that
// an edit. A value the slider still shows as the loaded one stays the loaded one.
double shownOrLoaded (const juce::Slider& slider, double loaded) noexcept
{
    const double value = slider.getValue();
    // The tolerance is a millionth of the interval, 1e-8 for a step of 0.01, so only rounding
    // noise counts as unchanged. A loaded scale of 7 is held at 5 by the slider and comes back as
    // 5. A loaded NaN fails the comparison, so the default shown in its place is returned.
    return std::abs (value - loaded) < slider.getInterval() * 1.0e-6 ? loaded : value;
}
} // namespace

// Keeps a reference to the row, which must therefore outlive this component.
AdvancedConfigurationComponent::AdvancedConfigurationComponent (MidiMappingComponent& ownerRow) : owner (ownerRow)
{
    for (auto* group : {&dataOutputGroup, &midiOutputGroup})
    {
        group->setColour (juce::GroupComponent::outlineColourId, juce::Colour (0x66eeeeee));
        group->setColour (juce::GroupComponent::textColourId, juce::Colour (0xffeeeeee));
        addAndMakeVisible (*group);
    }
    dataOutputGroup.setText (juce::translate ("Data output (hold control key for fine changes)"));
    midiOutputGroup.setText (juce::translate ("Midi output"));

    const std::pair<juce::ToggleButton*, const char*> toggles[] = {
        {&continuousToggle, "continuous"}, {&toggleModeToggle, "toggle between offset and rest"},
        {&invertToggle, "Invert"},         {&singleCcToggle, "7 bit single CC"},
        {&dualCcToggle, "7 bit dual CC"},  {&fourteenBitToggle, "14 bit"}};
    for (auto& [toggle, text] : toggles)
    {
        toggle->setButtonText (juce::translate (text));
        toggle->setColour (juce::ToggleButton::textColourId, juce::Colour (0xffeeeeee));
        addAndMakeVisible (*toggle);
        toggle->addListener (this);
    }
    // Two independent choices: group 3 is the mode, group 2 the controller format. The invert
    // toggle stays in group 0, meaning no group, and buttonClicked relies on that to let it act
    // when switched off as well.
    for (auto* t : {&continuousToggle, &toggleModeToggle})
        t->setRadioGroupId (3);
    for (auto* t : {&singleCcToggle, &dualCcToggle, &fourteenBitToggle})
        t->setRadioGroupId (2);
    // The listeners are already attached, so the starting state is set without notification.
    continuousToggle.setToggleState (true, juce::dontSendNotification);
    singleCcToggle.setToggleState (true, juce::dontSendNotification);

    // The order must match the rectangles in resized(), which are assigned by index.
    for (auto* text : {"Mode:", "Scale:", "Min:", "Max:", "Curve:", "Attack:", "Decay:"})
        addLabel (text);

    scaleSlider = makeSlider (0.0, 5.0, 0.01, "x");
    minSlider = makeSlider (0.0, 100.0, 0.01, "%");
    maxSlider = makeSlider (0.0, 100.0, 0.01, "%");
    curveSlider = makeSlider (-100.0, 100.0, 0.01, "%");
    attackSlider = makeSlider (0.0, 2000.0, 1.0, "ms");
    decaySlider = makeSlider (0.0, 2000.0, 1.0, "ms");
    scaleSlider->setValue (1.0, juce::dontSendNotification);
    maxSlider->setValue (100.0, juce::dontSendNotification);

    secondControllerCombo.setEditableText (false);
    secondControllerCombo.setJustificationType (juce::Justification::centredLeft);
    secondControllerCombo.setTextWhenNothingSelected ({});
    secondControllerCombo.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    // Item ids are the controller number plus one, because id 0 means that nothing is selected:
    // controller 0 has id 1 and controller 127 has id 128. loadConfig, buildConfig and
    // buttonClicked convert the same way.
    for (int n = 0; n < 128; ++n)
        secondControllerCombo.addItem ("CC# " + juce::String (n) + " : " + getMidiControllerName (n), n + 1);
    secondControllerCombo.setEnabled (false);
    addAndMakeVisible (secondControllerCombo);
    secondControllerCombo.addListener (this);

    // Must stay last: changing the size calls resized(), which uses the sliders and labels created
    // above.
    setSize (width, height);
}

AdvancedConfigurationComponent::~AdvancedConfigurationComponent() = default;

// The labels array owns the label, so the returned reference stays valid as long as the label is
// kept there.
juce::Label& AdvancedConfigurationComponent::addLabel (const char* text)
{
    auto* label = labels.add (new juce::Label (juce::String(), juce::translate (text)));
    label->setFont (juce::Font (15.0f, juce::Font::plain));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, juce::Colour (0xffeeeeee));
    label->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*label);
    return *label;
}

// Sets up range, style and colours on a temporary slider from which the ConfigSlider is
// constructed. The listener is attached at the very end, so none of this setup reaches
// sliderValueChanged.
std::unique_ptr<ConfigSlider> AdvancedConfigurationComponent::makeSlider (double minimum, double maximum,
                                                                          double interval, const char* suffix)
{
    juce::Slider plain;
    plain.setRange (minimum, maximum, interval);
    plain.setSliderStyle (juce::Slider::LinearBar);
    plain.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 45, 20);
    plain.setColour (juce::Slider::thumbColourId, juce::Colour (0xff8a8a8a));
    plain.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xfff0ffff));
    plain.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffeeeeee));
    plain.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    plain.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x88ffffff));
    plain.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x66ffffff));

    auto slider = std::make_unique<ConfigSlider> (plain);
    slider->setScrollWheelEnabled (true);
    slider->setTextValueSuffix (suffix);
    addAndMakeVisible (*slider);
    slider->addListener (this);
    return slider;
}

void AdvancedConfigurationComponent::resized()
{
    dataOutputGroup.setBounds (8, 8, 328, 280);
    // One rectangle per label, in the order the constructor adds them. A further label needs a
    // further entry, or the loop below would read past the end.
    const juce::Rectangle<int> labelBounds[] = {{19, 29, 48, 24},  {19, 88, 48, 24},  {19, 120, 48, 24},
                                                {19, 152, 48, 24}, {19, 184, 48, 24}, {19, 216, 53, 24},
                                                {19, 248, 53, 24}};
    for (int i = 0; i < labels.size(); ++i)
        labels[i]->setBounds (labelBounds[i]);
    continuousToggle.setBounds (72, 29, 248, 24);
    toggleModeToggle.setBounds (72, 51, 248, 32);
    scaleSlider->setBounds (72, 88, 184, 24);
    invertToggle.setBounds (264, 88, 64, 24);
    minSlider->setBounds (72, 120, 248, 24);
    maxSlider->setBounds (72, 152, 248, 24);
    curveSlider->setBounds (72, 184, 248, 24);
    attackSlider->setBounds (72, 216, 248, 24);
    decaySlider->setBounds (72, 248, 248, 24);
    midiOutputGroup.setBounds (8, 300, 328, 96);
    singleCcToggle.setBounds (24, 324, 120, 24);
    dualCcToggle.setBounds (147, 324, 104, 24);
    fourteenBitToggle.setBounds (260, 324, 64, 24);
    secondControllerCombo.setBounds (24, 356, 296, 24);
}

// MIDI pairs controllers 0-31 (coarse) with 32-63 (fine), so 7 gives 39. The parameter number
// controllers pair downwards: 99 with 98 and 101 with 100. Everything else gives 0, which the
// caller selects as controller 0.
int AdvancedConfigurationComponent::getFourteenBitPartner (int midicc) noexcept
{
    if (midicc >= 0 && midicc <= 31)
        return midicc + 32;
    if (midicc == 99)
        return 98;
    if (midicc == 101)
        return 100;
    return 0;
}

void AdvancedConfigurationComponent::loadConfig (const GestureConfig& config)
{
    // Kept whole, because buildConfig starts from it and compares the sliders with it.
    loadedConfig = config;
    const GestureConfig defaults;

    const bool midiChannel = config.channel <= 16u;
    // An earlier load may have disabled these controls, so they are enabled again here. The check
    // further down switches them off when the channel is above 16 or the controller number is 128
    // or more.
    if (midiChannel)
    {
        for (juce::Component* c : {(juce::Component*)&midiOutputGroup, (juce::Component*)&singleCcToggle,
                                   (juce::Component*)&dualCcToggle, (juce::Component*)&fourteenBitToggle})
            c->setEnabled (true);
        secondControllerCombo.setEnabled (config.resolution != 0);
    }

    // The notifications are asynchronous so that the handlers run only after all controls hold the
    // new values. Called at once, the handler for a new minimum of 60 would meet an old maximum of
    // 50, push it up and send a mix of old and new settings.
    scaleSlider->setValue (sane (config.scale, defaults.scale), juce::sendNotificationAsync);
    minSlider->setValue (sane (config.min, defaults.min), juce::sendNotificationAsync);
    maxSlider->setValue (sane (config.max, defaults.max), juce::sendNotificationAsync);
    curveSlider->setValue (sane (config.curve, defaults.curve), juce::sendNotificationAsync);
    attackSlider->setValue ((double)config.attack, juce::sendNotificationAsync);
    decaySlider->setValue ((double)config.decay, juce::sendNotificationAsync);
    invertToggle.setToggleState (config.invert, juce::dontSendNotification);

    if (config.resolution == 0)
    {
        singleCcToggle.setToggleState (true, juce::dontSendNotification);
        secondControllerCombo.setSelectedId (0, juce::sendNotificationAsync);
    }
    else
    {
        (config.resolution == 2 ? dualCcToggle : fourteenBitToggle).setToggleState (true, juce::dontSendNotification);
        // A second controller outside 0-127 leaves the box empty; 39 selects id 40.
        const bool known = config.midicc2 >= 0 && config.midicc2 <= 127;
        secondControllerCombo.setSelectedId (known ? config.midicc2 + 1 : 0, juce::sendNotificationAsync);
    }

    if (! midiChannel || config.midicc >= 128)
    {
        for (juce::Component* c :
             {(juce::Component*)&midiOutputGroup, (juce::Component*)&singleCcToggle, (juce::Component*)&dualCcToggle,
              (juce::Component*)&fourteenBitToggle, (juce::Component*)&secondControllerCombo})
            c->setEnabled (false);
    }

    (config.latch ? toggleModeToggle : continuousToggle).setToggleState (true, juce::dontSendNotification);
    // Toggle mode has no use for the continuous controls, so they are enabled only when latch is
    // off.
    setContinuousControlsEnabled (! config.latch);
}

std::optional<GestureConfig> AdvancedConfigurationComponent::buildConfig() const
{
    if (! loadedConfig)
        return std::nullopt;

    // Starting from the loaded copy carries over the fields that have no control here, such as the
    // channel and the first controller.
    auto config = *loadedConfig;
    config.scale = shownOrLoaded (*scaleSlider, loadedConfig->scale);
    config.min = shownOrLoaded (*minSlider, loadedConfig->min);
    config.max = shownOrLoaded (*maxSlider, loadedConfig->max);
    config.curve = shownOrLoaded (*curveSlider, loadedConfig->curve);
    config.invert = invertToggle.getToggleState();
    config.attack = (std::uint32_t)attackSlider->getValue();
    config.decay = (std::uint32_t)decaySlider->getValue();
    const bool single = singleCcToggle.getToggleState();
    // Resolution 0 is a single 7-bit controller, 1 is 14 bit and 2 is two 7-bit controllers;
    // loadConfig reads the same numbers.
    config.resolution = single ? 0 : dualCcToggle.getToggleState() ? 2 : 1;
    // -1 stands for no second controller. An empty box gives the same result, since its id 0 minus
    // one is -1.
    config.midicc2 = single ? -1 : secondControllerCombo.getSelectedId() - 1;
    config.latch = toggleModeToggle.getToggleState();
    return config;
}

// loadedConfig is not changed here, so further edits still build on the configuration last passed
// to loadConfig.
void AdvancedConfigurationComponent::applyChanges()
{
    if (const auto config = buildConfig())
        owner.notifyGestureConfigChanged (*config);
}

void AdvancedConfigurationComponent::sliderValueChanged (juce::Slider* slider)
{
    // Keeps the minimum at or below the maximum by moving the other slider along: with a maximum
    // of 40, dragging the minimum to 55 makes both 55. setValue changes the value at once and only
    // the notification comes later, so applyChanges below already reads the matched pair. The
    // later notification finds equal values and pushes nothing back.
    if (slider == minSlider.get())
    {
        if (minSlider->getValue() > maxSlider->getValue())
            maxSlider->setValue (minSlider->getValue(), juce::sendNotificationAsync);
    }
    else if (slider == maxSlider.get())
    {
        if (minSlider->getValue() > maxSlider->getValue())
            minSlider->setValue (maxSlider->getValue(), juce::sendNotificationAsync);
    }
    else if (slider != scaleSlider.get() && slider != curveSlider.get() && slider != attackSlider.get() &&
             slider != decaySlider.get())
    {
        return;
    }
    applyChanges();
}

void AdvancedConfigurationComponent::buttonClicked (juce::Button* button)
{
    // A radio group switches the old choice off first, and that reports a
    // click too: acting on it would send a half-switched configuration (14-bit
    // with no second controller) to the ports. Only the choice coming on acts.
    const bool radio = button->getRadioGroupId() != 0;
    if (radio && ! button->getToggleState())
        return;

    if (button == &singleCcToggle)
    {
        // The box keeps its selection while disabled. buildConfig ignores it in this format, and
        // switching back to a two-controller format brings it back.
        secondControllerCombo.setEnabled (false);
    }
    else if (button == &fourteenBitToggle || button == &dualCcToggle)
    {
        // Fills in a controller only if none is selected, so an earlier choice survives switching
        // between 14 bit and dual.
        if (secondControllerCombo.getSelectedId() == 0)
        {
            // For 14 bit the partner of the loaded controller is proposed, for example 39 for 7.
            // Dual mode, which has no fixed pairing, starts with controller 0.
            const int partner =
                button == &fourteenBitToggle && loadedConfig ? getFourteenBitPartner (loadedConfig->midicc) : 0;
            // The selection changes immediately, so applyChanges at the end already sees it; the
            // delayed notification then reaches comboBoxChanged and sends the settings once more.
            secondControllerCombo.setSelectedId (partner + 1, juce::sendNotificationAsync);
        }
        secondControllerCombo.setEnabled (true);
    }
    else if (button == &continuousToggle)
    {
        setContinuousControlsEnabled (true);
    }
    else if (button == &toggleModeToggle)
    {
        setContinuousControlsEnabled (false);
    }
    else if (button != &invertToggle)
    {
        return;
    }
    applyChanges();
}

void AdvancedConfigurationComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &secondControllerCombo)
        applyChanges();
}

void AdvancedConfigurationComponent::setVisible (bool shouldBeVisible)
{
    // Read before the base class changes it, so that only a real change from visible to hidden
    // applies the settings; hiding an already hidden component sends nothing.
    const bool wasVisible = isVisible();
    juce::Component::setVisible (shouldBeVisible);
    if (wasVisible && ! shouldBeVisible)
        applyChanges();
}

// Only access is switched: the controls keep their values, and buildConfig goes on reporting them
// in toggle mode, so they are still there when the user returns to continuous mode.
void AdvancedConfigurationComponent::setContinuousControlsEnabled (bool on)
{
    for (auto* slider : {scaleSlider.get(), minSlider.get(), maxSlider.get(), curveSlider.get(), attackSlider.get(),
                         decaySlider.get()})
    {
        slider->setEnabled (on);
        slider->setTextBoxIsEditable (on);
    }
    invertToggle.setEnabled (on);
}

} // namespace vimo
