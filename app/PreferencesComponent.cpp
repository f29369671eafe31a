/*
 * Connects the controls of the page to the settings file and to whatever applies the detection
 * modes. loadSettings() carries stored values to the controls, and the button and slider callbacks
 * carry changes back. Both paths end in applyDexterity() and applyOpenness(), which choose between
 * the injected target and the Leap handler. The settings pointer may be null, and the callbacks
 * then still apply the modes without storing them.
 */
#include "app/PreferencesComponent.h"

#include "app/MainWindow.h"
#include "app/PageStyle.h"
#include "app/StoredSettings.h"
#include "app/VimoApplication.h"
#include "engine/AccessPoints.h"
#include "engine/LeapHandler.h"

namespace vimo
{

namespace
{
// These names are the stored form of the settings. Renaming one makes values saved earlier
// unreachable, and the control falls back to its default.
const char* const openLastKey = "openLastFileAtStartup";
const char* const restoreVisibilityKey = "restoreWindowVisibility";
const char* const limitFpsKey = "limitBackgroundFPS";
const char* const dexterityKey = "dexterityDetection";
const char* const opennessKey = "opennessDetection";
// Buttons outside a radio group have the id 0, so this number also lets buttonClicked() recognise
// the four dexterity toggles.
constexpr int dexterityRadioGroup = 1;
} // namespace

PreferencesComponent::PreferencesComponent (juce::PropertiesFile* settings, DetectionModesTarget* target)
    : settingsOverride (settings), targetOverride (target)
{
    PageStyle::group (applicationGroup, "Application");
    PageStyle::label (startupLabel, "At Startup:");
    PageStyle::toggle (openLastDocumentToggle, "Open last active document");
    PageStyle::toggle (restoreWindowVisibilityToggle, "Restore window visibility");
    PageStyle::label (performanceLabel, "Performance:");
    PageStyle::toggle (limitBackgroundFpsToggle, "Limit background FPS");
    PageStyle::group (dexterityGroup, "Dexterity detection");
    PageStyle::toggle (smartDexterityToggle, "Smart dexterity detection");
    PageStyle::toggle (sideDexterityToggle, "Left side is left hand, right side is right hand");
    PageStyle::toggle (firstSeenLeftToggle, "First seen is left hand, second seen is right hand");
    PageStyle::toggle (firstSeenRightToggle, "First seen is right hand, second seen is left hand");
    PageStyle::group (opennessGroup, "Openness detection");
    PageStyle::label (robustnessLabel, "Robustness:");

    // Sharing a group id makes the toggles exclusive, since switching one on switches its siblings
    // off.
    for (auto* radio : {&smartDexterityToggle, &sideDexterityToggle, &firstSeenLeftToggle, &firstSeenRightToggle})
        radio->setRadioGroupId (dexterityRadioGroup);
    // Matches mode 1, the value loadSettings() assumes when none is stored.
    smartDexterityToggle.setToggleState (true, juce::dontSendNotification);

    robustnessSlider.setRange (1.0, 20.0, 1.0);
    PageStyle::barSlider (robustnessSlider);
    // Must follow barSlider(), which sets up a value text; here the bar is shown without one.
    robustnessSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 20);
    robustnessSlider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x7f9e9e9e));
    robustnessSlider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x61000000));

    okButton.setName ("ok button");
    okButton.setButtonText (juce::translate ("ok"));

    PageStyle::add (*this, {&applicationGroup, &startupLabel, &openLastDocumentToggle, &restoreWindowVisibilityToggle,
                            &performanceLabel, &limitBackgroundFpsToggle, &dexterityGroup, &smartDexterityToggle,
                            &sideDexterityToggle, &firstSeenLeftToggle, &firstSeenRightToggle, &opennessGroup,
                            &robustnessLabel, &robustnessSlider, &okButton});

    // Listeners are attached after the initial states are set, so building the page stores
    // nothing.
    for (auto* button : std::initializer_list<juce::Button*>{
             &okButton, &openLastDocumentToggle, &restoreWindowVisibilityToggle, &limitBackgroundFpsToggle,
             &smartDexterityToggle, &sideDexterityToggle, &firstSeenLeftToggle, &firstSeenRightToggle})
        button->addListener (this);
    robustnessSlider.addListener (this);

    setSize (330, 490);
}

PreferencesComponent::~PreferencesComponent() = default;

juce::PropertiesFile* PreferencesComponent::properties() const
{
    // May still be null when no override was given, so callers have to check the result.
    return settingsOverride != nullptr ? settingsOverride : getGlobalProperties();
}

void PreferencesComponent::applyDexterity (int mode)
{
    // An injected target takes precedence and the Leap handler is then left alone. With neither
    // present the call does nothing.
    if (targetOverride != nullptr)
        targetOverride->setDexterityDetection (mode);
    else if (auto* leap = AccessPoints::getLeapHandler())
        leap->setDexterityDetection (mode);
}

void PreferencesComponent::applyOpenness (int frames)
{
    if (targetOverride != nullptr)
        targetOverride->setOpennessDetection (frames);
    else if (auto* leap = AccessPoints::getLeapHandler())
        leap->setOpennessDetection (frames);
}

// Reads the key that the "Limit background FPS" toggle writes. Null settings or a missing key
// count as not limited.
bool PreferencesComponent::isBackgroundFrameRateLimited (const juce::PropertiesFile* settings)
{
    return settings != nullptr && settings->getBoolValue (limitFpsKey, false);
}

void PreferencesComponent::loadSettings()
{
    auto* settings = properties();
    // Without settings the controls keep what they show and no detection mode is applied.
    if (settings == nullptr)
        return;

    const std::pair<const char*, juce::ToggleButton*> flags[] = {{openLastKey, &openLastDocumentToggle},
                                                                 {restoreVisibilityKey, &restoreWindowVisibilityToggle},
                                                                 {limitFpsKey, &limitBackgroundFpsToggle}};
    // A key that was never stored leaves its toggle as it stands. No notification is sent, so
    // loading does not write the same value back through buttonClicked().
    for (const auto& [key, toggle] : flags)
        if (settings->containsKey (key))
            toggle->setToggleState (settings->getBoolValue (key), juce::dontSendNotification);

    // An unknown stored mode selects nothing but still goes to the handler as it is.
    const int mode = settings->getIntValue (dexterityKey, 1);
    // The order is the mode numbering, and storeDexterityDetection() must use the same one: mode 3
    // picks radios[2], the toggle for "First seen is left hand".
    juce::ToggleButton* radios[] = {&smartDexterityToggle, &sideDexterityToggle, &firstSeenLeftToggle,
                                    &firstSeenRightToggle};
    // Keeps the index within the array: a stored 0 or 7 would otherwise read outside it.
    if (mode >= 1 && mode <= 4)
        radios[mode - 1]->setToggleState (true, juce::dontSendNotification);
    applyDexterity (mode);

    const int frames = settings->getIntValue (opennessKey, 4);
    // The slider confines the number to its range of 1 to 20. If its value changes,
    // sliderValueChanged() runs later from the message loop and stores and applies what the slider
    // shows, while the call below applies the stored number at once.
    robustnessSlider.setValue (frames, juce::sendNotificationAsync);
    applyOpenness (frames);
}

// Derives the mode from the toggle states and not from the clicked button, so it does not matter
// which radio reported the click. If none is on, the mode is 1.
void PreferencesComponent::storeDexterityDetection()
{
    const int mode = smartDexterityToggle.getToggleState()   ? 1
                     : sideDexterityToggle.getToggleState()  ? 2
                     : firstSeenLeftToggle.getToggleState()  ? 3
                     : firstSeenRightToggle.getToggleState() ? 4
                                                             : 1;
    if (auto* settings = properties())
        settings->setValue (dexterityKey, mode);
    // Outside the null check, so the mode takes effect even when it cannot be stored.
    applyDexterity (mode);
}

void PreferencesComponent::buttonClicked (juce::Button* button)
{
    auto* settings = properties();
    if (button == &okButton)
        PageStyle::closeParentWindow (*this);
    else if (button == &openLastDocumentToggle && settings != nullptr)
        settings->setValue (openLastKey, button->getToggleState());
    else if (button == &restoreWindowVisibilityToggle && settings != nullptr)
        settings->setValue (restoreVisibilityKey, button->getToggleState());
    else if (button == &limitBackgroundFpsToggle)
    {
        // Stored before the window is told, so that a frame rate worked out from the setting sees
        // the new state.
        if (settings != nullptr)
            settings->setValue (limitFpsKey, button->getToggleState());
        // Either the application object or its window may be absent; the setting is stored
        // regardless.
        if (auto* app = VimoApplication::getApp())
            if (auto* window = app->getMainWindow())
                window->updateFrameRate();
    }
    else if (button->getRadioGroupId() == dexterityRadioGroup)
        storeDexterityDetection();
}

void PreferencesComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &robustnessSlider)
        return;
    // The slider moves in steps of 1, so the cast drops no fraction.
    const int frames = (int)slider->getValue();
    if (auto* settings = properties())
        settings->setValue (opennessKey, frames);
    applyOpenness (frames);
}

void PreferencesComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PageStyle::pageColour));
}

void PreferencesComponent::resized()
{
    // Positions are fixed for the 330 by 490 size set in the constructor. Only the ok button
    // follows the width: 330 / 2 - 36 puts its left edge at 129, which centres its 72 pixels.
    applicationGroup.setBounds (16, 16, 300, 132);
    startupLabel.setBounds (32, 44, 152, 24);
    openLastDocumentToggle.setBounds (110, 44, 190, 24);
    restoreWindowVisibilityToggle.setBounds (110, 71, 190, 24);
    performanceLabel.setBounds (32, 108, 152, 24);
    limitBackgroundFpsToggle.setBounds (128, 108, 172, 24);
    dexterityGroup.setBounds (16, 166, 300, 186);
    smartDexterityToggle.setBounds (32, 192, 264, 24);
    sideDexterityToggle.setBounds (32, 216, 208, 40);
    firstSeenLeftToggle.setBounds (32, 256, 224, 40);
    firstSeenRightToggle.setBounds (32, 296, 224, 40);
    opennessGroup.setBounds (16, 368, 300, 64);
    robustnessLabel.setBounds (32, 392, 88, 24);
    robustnessSlider.setBounds (120, 392, 184, 24);
    okButton.setBounds (getWidth() / 2 - 36, 448, 72, 24);
}

} // namespace vimo
