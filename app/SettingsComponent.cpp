/*
 * Edits the current document through a page of controls. updateFromDocument() copies a document
 * into the controls, and the listener callbacks write each user change to whatever document
 * AccessPoints returns at that moment, so the page keeps no document pointer of its own. Boundary
 * sliders are stored a whole hand at a time when a drag ends, text fields on Return or loss of
 * focus, and the other controls through their change or click callbacks. A chosen background image
 * is decoded and shrunk to the file format's limits before it reaches the document.
 */
#include "app/SettingsComponent.h"

#include "app/PageStyle.h"
#include "engine/AccessPoints.h"
#include "engine/ImageDecoder.h"
#include "engine/VimoDocument.h"
#include "engine/VimoFileFormat.h"

#include <cmath>

namespace vimo
{

namespace
{
// May return null, so callers check it and drop the edit. It is looked up for each event because
// the current document can change while the page exists.
VimoDocument* currentDocument()
{
    return AccessPoints::getDocument();
}

constexpr int handsRadioGroup = 1;

// Indexed by span, like boundaryLabels and boundaries, so the order here must match the span
// constants or a slider gets the wrong caption.
const char* const spanLabels[SettingsComponent::numSpans] = {
    "Left/Right:", "Up/Down:", "Back/Forth:", "Pitch:", "Roll:", "Yaw:"};

// Chooses the scale a boundary slider works in. Spans without a case of their own share
// positionXZ.
BoundarySlider::Scale scaleOf (int span)
{
    switch (span)
    {
        case SettingsComponent::y:
            return BoundarySlider::positionY;
        case SettingsComponent::pitch:
        case SettingsComponent::yaw:
            return BoundarySlider::halfTurn;
        case SettingsComponent::roll:
            return BoundarySlider::fullTurn;
        default:
            return BoundarySlider::positionXZ;
    }
}

void styleSideButton (juce::TextButton& button, const juce::String& text)
{
    button.setButtonText (juce::translate (text));
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x73000000));
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

void styleDecimationSlider (juce::Slider& slider, double maximum)
{
    PageStyle::barSlider (slider);
    slider.setRange (0.0, maximum, 1.0);
    slider.setTextValueSuffix ("ms");
    // The document gets one write when the mouse is released, not one for each step of the drag.
    slider.setChangeNotificationOnlyOnRelease (true);
}

void styleTextEditor (juce::TextEditor& editor)
{
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (false);
    editor.setCaretVisible (true);
    editor.setPopupMenuEnabled (true);
    // Clicking or tabbing into the field selects its content, so typing replaces the old entry.
    editor.setSelectAllWhenFocused (true);
}
} // namespace

// The order of the stages matters: controls are styled and created, then added as children, then
// given defaults, and only then listened to. The size comes at the end.
SettingsComponent::SettingsComponent()
{
    PageStyle::group (backgroundGroup, "Background image");
    PageStyle::label (imageHint, "Choose PNG, JPEG or GIF (auto-resized)");
    PageStyle::group (activeHandsGroup, "Active hands");
    PageStyle::group (colourGroup, "Colour settings");
    okButton.setName ("ok button");
    okButton.setButtonText (juce::translate ("ok"));
    PageStyle::group (midiGroup, "MIDI settings");
    midiOutput.setEditableText (false);
    midiOutput.setJustificationType (juce::Justification::centredLeft);
    midiOutput.setTextWhenNothingSelected ({});
    midiOutput.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    PageStyle::label (midiOutputLabel, "Output Port:");

    // The three editors and the boundary sliders live on the heap and must exist before the add
    // calls below, which take their addresses or dereference them.
    positiveEditor =
        std::make_unique<ColourEditorComponent> (nullptr, positiveColour, VimoDocument::defaultPositiveColour, true);
    negativeEditor =
        std::make_unique<ColourEditorComponent> (nullptr, negativeColour, VimoDocument::defaultNegativeColour, true);
    disabledEditor =
        std::make_unique<ColourEditorComponent> (nullptr, disabledColour, VimoDocument::defaultDisabledColour, true);
    PageStyle::label (positiveLabel, "Positive:");
    PageStyle::label (negativeLabel, "Negative:");
    PageStyle::label (disabledLabel, "Disabled:");

    PageStyle::label (midiDecimationLabel, "Decimation:");
    styleDecimationSlider (midiDecimation, 500.0);

    PageStyle::group (oscGroup, "OSC settings");
    PageStyle::label (oscHostLabel, "Host/Port:");
    styleTextEditor (oscHost);
    styleTextEditor (oscPort);
    // Accepts digits only, five at most, so getIntValue() later meets no sign or stray letter.
    oscPort.setInputRestrictions (5, "0123456789");
    PageStyle::toggle (oscEnabled, "Enabled");

    const char* groupTitles[2] = {"Left hand boundaries (hold control key for fine changes)",
                                  "Right hand boundaries (hold control key for fine changes)"};
    // Hand 0 is the left and hand 1 the right, as the titles show. Each gets one label and one
    // slider per span.
    for (int hand = 0; hand < 2; ++hand)
    {
        PageStyle::group (boundaryGroups[hand], groupTitles[hand]);
        for (int span = 0; span < numSpans; ++span)
        {
            PageStyle::label (boundaryLabels[hand][span], spanLabels[span]);
            boundaries[hand][span] = std::make_unique<BoundarySlider> (scaleOf (span));
        }
    }

    styleSideButton (browseButton, "Browse...");
    styleSideButton (clearButton, "Clear");
    PageStyle::toggle (bothHands, "Use both hands");
    PageStyle::toggle (leftHand, "Always use left hand");
    PageStyle::toggle (rightHand, "Always use right hand");
    for (auto* radio : {&bothHands, &leftHand, &rightHand})
        radio->setRadioGroupId (handsRadioGroup);
    // Mirrors active hand 0. It is set before the listeners are added and without notification, so
    // no document is changed.
    bothHands.setToggleState (true, juce::dontSendNotification);

    PageStyle::label (oscDecimationLabel, "Decimation:");
    styleDecimationSlider (oscDecimation, 300.0);

    PageStyle::group (filteringGroup, "Data filtering");
    PageStyle::label (smoothingLabel, "Smoothen movements:");
    PageStyle::barSlider (smoothing);
    smoothing.setRange (0.0, 100.0, 1.0);

    PageStyle::add (*this, {&backgroundGroup,
                            &imageHint,
                            &activeHandsGroup,
                            &colourGroup,
                            &okButton,
                            &midiGroup,
                            &midiOutput,
                            &midiOutputLabel,
                            positiveEditor.get(),
                            &positiveLabel,
                            negativeEditor.get(),
                            &negativeLabel,
                            disabledEditor.get(),
                            &disabledLabel,
                            &midiDecimationLabel,
                            &midiDecimation,
                            &oscGroup,
                            &oscHostLabel,
                            &oscHost,
                            &oscPort,
                            &oscEnabled});
    // Groups and labels of both hands go in first and the sliders in a second pass. Child order
    // sets both what is drawn on top and where Tab goes, so merging the loops would change it.
    for (int hand = 0; hand < 2; ++hand)
    {
        addAndMakeVisible (boundaryGroups[hand]);
        for (auto& label : boundaryLabels[hand])
            addAndMakeVisible (label);
    }
    for (int hand = 0; hand < 2; ++hand)
        for (auto& slider : boundaries[hand])
            addAndMakeVisible (*slider);
    PageStyle::add (*this, {&browseButton, &clearButton, &bothHands, &leftHand, &rightHand, &oscDecimationLabel,
                            &oscDecimation, &filteringGroup, &smoothingLabel, &smoothing});

    // Set before listening, so that the defaults reach no document.
    positiveColour = VimoDocument::defaultPositiveColour.toString();
    negativeColour = VimoDocument::defaultNegativeColour.toString();
    disabledColour = VimoDocument::defaultDisabledColour.toString();
    for (auto* value : {&positiveColour, &negativeColour, &disabledColour})
        value->addListener (this);

    midiOutput.addListener (this);
    oscHost.addListener (this);
    oscPort.addListener (this);
    for (auto* button : std::initializer_list<juce::Button*>{&okButton, &oscEnabled, &browseButton, &clearButton,
                                                             &bothHands, &leftHand, &rightHand})
        button->addListener (this);
    for (auto* slider : {&midiDecimation, &oscDecimation, &smoothing})
        slider->addListener (this);
    for (auto& hand : boundaries)
        for (auto& slider : hand)
            slider->addListener (this);

    // Has to stay last: it calls resized(), which dereferences the colour editors and the boundary
    // sliders.
    setSize (880, 514);
}

SettingsComponent::~SettingsComponent()
{
    for (auto* value : {&positiveColour, &negativeColour, &disabledColour})
        value->removeListener (this);
}

// Replaces the list and thereby loses the selection. Nothing is notified, so the document keeps
// its port name, and updateFromDocument() can select it again in the new list.
void SettingsComponent::setMidiOutputDevices (const juce::StringArray& names)
{
    midiOutput.clear (juce::dontSendNotification);
    // Item ids start at 1 because a combo box reserves 0 for "nothing selected".
    midiOutput.addItemList (names, 1);
}

// Fills the controls from the document. Null leaves them as they are. Toggles, text fields and the
// port list change silently, while sliders and colour values report their change later through the
// message loop, and those callbacks write to the document that is current then.
void SettingsComponent::updateFromDocument (VimoDocument* document)
{
    if (document == nullptr)
        return;
    auto& d = *document;

    const auto deviceName = d.getMidiOutputName();
    // Takes the first item whose text equals the stored name. If the port is not in the list the
    // index stays -1, which clears the selection without touching the name in the document.
    int deviceIndex = -1;
    for (int i = 0; i < midiOutput.getNumItems() && deviceIndex < 0; ++i)
        if (midiOutput.getItemText (i) == deviceName)
            deviceIndex = i;
    midiOutput.setSelectedItemIndex (deviceIndex, juce::dontSendNotification);

    midiDecimation.setValue (d.getMidiDecimation(), juce::sendNotificationAsync);
    oscHost.setText (d.getOscHostname(), false);
    oscPort.setText (juce::String (d.getOscPortNumber()), false);
    oscDecimation.setValue (d.getOscDecimation(), juce::sendNotificationAsync);
    oscEnabled.setToggleState (d.isOscEnabled(), juce::dontSendNotification);

    // Value listeners are called from the message loop, after all three assignments, so
    // valueChanged() sees the complete new set and not a mix of old and new colours.
    positiveColour = d.getPositiveColour().toString();
    negativeColour = d.getNegativeColour().toString();
    disabledColour = d.getDisabledColour().toString();

    smoothing.setValue (d.getSmoothing(), juce::sendNotificationAsync);

    // The position is the document's number for the active hand, the same 0, 1 and 2 that
    // buttonClicked() stores. Any other number leaves the buttons unchanged.
    juce::ToggleButton* handButtons[] = {&bothHands, &leftHand, &rightHand};
    const int hand = d.getActiveHand();
    if (hand >= 0 && hand <= 2)
        handButtons[hand]->setToggleState (true, juce::dontSendNotification);

    // Each call hands one minimum and maximum pair to the matching slider. Going through
    // setDocumentRange() leaves the conversion to the slider's own scale to the slider, as
    // storeHandBoundaries() does on the way back.
    setLeftXRange (d.getLeftMinX(), d.getLeftMaxX());
    setLeftYRange (d.getLeftMinY(), d.getLeftMaxY());
    setLeftZRange (d.getLeftMinZ(), d.getLeftMaxZ());
    setLeftPitchRange (d.getLeftMinPitch(), d.getLeftMaxPitch());
    setLeftRollRange (d.getLeftMinRoll(), d.getLeftMaxRoll());
    setLeftYawRange (d.getLeftMinYaw(), d.getLeftMaxYaw());
    setRightXRange (d.getRightMinX(), d.getRightMaxX());
    setRightYRange (d.getRightMinY(), d.getRightMaxY());
    setRightZRange (d.getRightMinZ(), d.getRightMaxZ());
    setRightPitchRange (d.getRightMinPitch(), d.getRightMaxPitch());
    setRightRollRange (d.getRightMinRoll(), d.getRightMaxRoll());
    setRightYawRange (d.getRightMinYaw(), d.getRightMaxYaw());
}

// clang-format off
void SettingsComponent::setLeftXRange (double mn, double mx) { boundaries[left][x]->setDocumentRange (mn, mx); }
void SettingsComponent::setLeftYRange (double mn, double mx) { boundaries[left][y]->setDocumentRange (mn, mx); }
void SettingsComponent::setLeftZRange (double mn, double mx) { boundaries[left][z]->setDocumentRange (mn, mx); }
void SettingsComponent::setLeftPitchRange (double mn, double mx) { boundaries[left][pitch]->setDocumentRange (mn, mx); }
void SettingsComponent::setLeftRollRange (double mn, double mx) { boundaries[left][roll]->setDocumentRange (mn, mx); }
void SettingsComponent::setLeftYawRange (double mn, double mx) { boundaries[left][yaw]->setDocumentRange (mn, mx); }
void SettingsComponent::setRightXRange (double mn, double mx) { boundaries[right][x]->setDocumentRange (mn, mx); }
void SettingsComponent::setRightYRange (double mn, double mx) { boundaries[right][y]->setDocumentRange (mn, mx); }
void SettingsComponent::setRightZRange (double mn, double mx) { boundaries[right][z]->setDocumentRange (mn, mx); }
void SettingsComponent::setRightPitchRange (double mn, double mx) { boundaries[right][pitch]->setDocumentRange (mn, mx); }
void SettingsComponent::setRightRollRange (double mn, double mx) { boundaries[right][roll]->setDocumentRange (mn, mx); }
void SettingsComponent::setRightYawRange (double mn, double mx) { boundaries[right][yaw]->setDocumentRange (mn, mx); }
// clang-format on

void SettingsComponent::storeHandBoundaries (Hand hand)
{
    auto* document = currentDocument();
    if (document == nullptr)
        return;

    // Pairs are laid out by span, minimum at the even index and maximum right after it: span 3
    // fills v[6] and v[7]. The setters below take all twelve numbers of a hand in this order, so
    // moving one slider also sends the other five.
    double v[2 * numSpans];
    for (int span = 0; span < numSpans; ++span)
    {
        v[2 * span] = boundaries[hand][span]->getDocumentMinimum();
        v[2 * span + 1] = boundaries[hand][span]->getDocumentMaximum();
    }
    if (hand == left)
        document->setLeftHandBoundaries (v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
    else
        document->setRightHandBoundaries (v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
}

// Stores the hand the slider belongs to. Sliders that are not boundaries, such as the decimation
// ones, match nothing here and are handled by sliderValueChanged().
void SettingsComponent::sliderDragEnded (juce::Slider* slider)
{
    for (int hand = 0; hand < 2; ++hand)
        for (auto& s : boundaries[hand])
            if (s.get() == slider)
            {
                storeHandBoundaries ((Hand)hand);
                return;
            }
}

// Boundary sliders report here as well, since they have the same listener, but they match no
// branch and wait for the end of the drag.
void SettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    auto* document = currentDocument();
    if (document == nullptr)
        return;
    // The three sliders handled below have a step of 1, so the cast loses nothing.
    const int value = (int)slider->getValue();
    if (slider == &midiDecimation)
        document->setMidiDecimation (value);
    else if (slider == &oscDecimation)
        document->setOscDecimation (value);
    else if (slider == &smoothing)
        document->setSmoothing (value);
}

// Does not ask which colour changed. The document takes the three together, so all of them are
// read back from their text form.
void SettingsComponent::valueChanged (juce::Value&)
{
    if (auto* document = currentDocument())
        document->setColours (juce::Colour::fromString (positiveColour.toString()),
                              juce::Colour::fromString (negativeColour.toString()),
                              juce::Colour::fromString (disabledColour.toString()));
}

// Text is committed only here and on loss of focus, so half-typed host names and port numbers do
// not reach the document.
void SettingsComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    auto* document = currentDocument();
    if (document == nullptr)
        return;
    if (&editor == &oscHost)
        document->setOscHostname (editor.getText());
    else if (&editor == &oscPort)
        document->setOscPortNumber (editor.getText().getIntValue());
}

void SettingsComponent::textEditorFocusLost (juce::TextEditor& editor)
{
    // Leaving a field counts as confirming it. Pressing Return and then leaving stores the same
    // text twice.
    textEditorReturnKeyPressed (editor);
}

void SettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &midiOutput)
        return;
    const int index = box->getSelectedItemIndex();
    // With nothing selected the index is -1 and the document gets an empty name.
    if (auto* document = currentDocument())
        document->setMidiOutputName (index >= 0 ? box->getItemText (index) : juce::String());
}

// "ok" and "Browse..." are dealt with first because they work without a document. The buttons
// after the null check exist only to change one.
void SettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        PageStyle::closeParentWindow (*this);
        return;
    }
    if (button == &browseButton)
    {
        // Kept in a member because launchAsync() returns at once and the chooser must live until
        // the user has answered. A second click replaces the earlier chooser.
        fileChooser = std::make_unique<juce::FileChooser> (juce::translate ("Please select a background image"),
                                                           juce::File(), "*.png;*.jpg;*.jpeg;*.gif");
        // The dialog may finish after the page has been deleted. The safe pointer then reads as
        // null and the callback leaves the page alone.
        juce::Component::SafePointer<SettingsComponent> page (this);
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [page] (const juce::FileChooser& chooser)
                                  {
                                      // A cancelled dialog yields an empty file, which is ignored
                                      // so that the present background stays.
                                      const auto file = chooser.getResult();
                                      if (page != nullptr && file != juce::File())
                                          page->chooseBackgroundImage (file);
                                  });
        return;
    }

    auto* document = currentDocument();
    if (document == nullptr)
        return;
    if (button == &oscEnabled)
        document->setOscEnabled (button->getToggleState());
    else if (button == &clearButton)
        document->setBackgroundImage (juce::Image());
    else if (button == &bothHands)
        document->setActiveHand (0);
    else if (button == &leftHand)
        document->setActiveHand (1);
    else if (button == &rightHand)
        document->setActiveHand (2);
}

void SettingsComponent::dismissFileChooser()
{
    // Destroying the chooser also takes down a dialog that is still open.
    fileChooser.reset();
}

// Returns the image itself when it already fits, otherwise a smaller copy with the proportions
// kept up to rounding.
juce::Image SettingsComponent::fitToDocumentLimits (const juce::Image& image)
{
    const double w = image.getWidth(), h = image.getHeight();
    // Has to precede the divisions below, because an invalid image has a width and height of 0.
    if (! image.isValid())
        return image;
    const double side = (double)VimoFileFormat::maxImageSide;
    // The strictest limit wins, and 1.0 prevents enlarging. An image twice as wide as maxImageSide
    // gets at most 0.5. One with four times the allowed pixels also gets at most 0.5, because the
    // square root of 1/4 shrinks both sides by half and the area by four.
    const double factor =
        juce::jmin (1.0, side / w, side / h, std::sqrt ((double)VimoFileFormat::maxImagePixels / (w * h)));
    if (factor >= 1.0)
        return image;

    // Rounding down keeps the sides within their limit. A side of 1 scaled by 0.5 would become 0,
    // so it is held at 1.
    int newWidth = juce::jmax (1, (int)std::floor (w * factor));
    int newHeight = juce::jmax (1, (int)std::floor (h * factor));
    // Holding a side at 1 can push the area over the limit again, so the longer side is trimmed
    // one pixel at a time until it fits. The product is formed in 64 bits because two int sides
    // could overflow.
    while ((juce::int64)newWidth * newHeight > VimoFileFormat::maxImagePixels)
        (newWidth >= newHeight ? newWidth : newHeight) -= 1;
    return image.rescaled (newWidth, newHeight, juce::Graphics::mediumResamplingQuality);
}

// Also the path for a file picked in the browse dialog. An unreadable file shows a warning, leaves
// the document as it was and returns false.
bool SettingsComponent::chooseBackgroundImage (const juce::File& file)
{
    auto image = ImageDecoder::read (file);
    if (! image.isValid())
    {
        // Returns at once, so the caller gets its false while the warning is still on screen.
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon, juce::translate ("Invalid image file"),
            juce::translate (
                "The image file you selected couldn't be read.\n\nMake sure that it's a PNG, JPEG or GIF file."),
            juce::translate ("ok"), this);
        return false;
    }
    // The document reader refuses anything larger, so such a document would never open again.
    if (auto* document = currentDocument())
        document->setBackgroundImage (fitToDocumentLimits (image));
    // Reports that the file was readable, which holds even when there was no document to receive
    // the image.
    return true;
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PageStyle::pageColour));
}

// Positions are fixed for the 880 by 514 size set in the constructor. Only the ok button follows
// the width: 880 / 2 - 36 gives a left edge of 404.
void SettingsComponent::resized()
{
    backgroundGroup.setBounds (216, 224, 436, 72);
    imageHint.setBounds (232, 252, 254, 24);
    activeHandsGroup.setBounds (668, 136, 196, 160);
    colourGroup.setBounds (16, 136, 184, 160);
    okButton.setBounds (getWidth() / 2 - 36, 472, 72, 24);
    midiGroup.setBounds (16, 16, 416, 104);
    midiOutput.setBounds (136, 44, 280, 24);
    midiOutputLabel.setBounds (32, 44, 96, 24);
    positiveEditor->setBounds (108, 168, 72, 24);
    positiveLabel.setBounds (32, 168, 74, 24);
    negativeEditor->setBounds (109, 208, 72, 24);
    negativeLabel.setBounds (32, 208, 72, 24);
    disabledEditor->setBounds (108, 248, 72, 24);
    disabledLabel.setBounds (32, 248, 72, 24);
    midiDecimationLabel.setBounds (32, 80, 96, 24);
    midiDecimation.setBounds (136, 80, 280, 24);
    oscGroup.setBounds (448, 16, 416, 104);
    oscHostLabel.setBounds (464, 44, 96, 24);
    oscHost.setBounds (560, 44, 208, 24);
    oscPort.setBounds (776, 44, 72, 24);
    oscEnabled.setBounds (776, 80, 72, 24);
    browseButton.setBounds (552, 252, 80, 24);
    clearButton.setBounds (488, 252, 62, 24);
    bothHands.setBounds (684, 168, 140, 24);
    leftHand.setBounds (684, 208, 164, 24);
    rightHand.setBounds (684, 248, 164, 24);
    oscDecimationLabel.setBounds (464, 80, 96, 24);
    oscDecimation.setBounds (560, 80, 208, 24);
    filteringGroup.setBounds (216, 136, 436, 72);
    smoothingLabel.setBounds (232, 164, 176, 24);
    smoothing.setBounds (392, 164, 240, 24);

    // The right hand's controls stand 432 pixels right of the left hand's.
    for (int hand = 0; hand < 2; ++hand)
    {
        const int dx = 432 * hand;
        boundaryGroups[hand].setBounds (16 + dx, 312, 416, 144);
        for (int span = 0; span < numSpans; ++span)
        {
            // Spans fill the first column from top to bottom, then the second. Span 4 lands in row
            // 1 of column 1, so its slider stands at y 376 and x 296 for the left hand, and at x
            // 728 for the right.
            const int row = span % 3, column = span / 3;
            const int rowY = 344 + 32 * row;
            if (column == 0)
                boundaryLabels[hand][span].setBounds (32 + dx, rowY, 96, 24);
            else
                boundaryLabels[hand][span].setBounds (248 + dx, rowY, 56, 24);
            boundaries[hand][span]->setBounds ((column == 0 ? 120 : 296) + dx, rowY, 118, 24);
        }
    }
}

} // namespace vimo
