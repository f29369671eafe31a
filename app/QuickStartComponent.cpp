/*
 * Shows one page at a time out of five, chosen by a single step index that selects the title, the
 * text, the picture and the visible buttons. The arrow buttons, and the two methods that post
 * clicks to them, all arrive in buttonClicked(), which moves the index, refreshes the buttons and
 * repaints. Titles, texts and pictures are parallel lists, so a page added to one needs an entry
 * in each and a new numSteps.
 */
#include "app/QuickStartComponent.h"

#include "app/Artwork.h"
#include "app/PageStyle.h"

namespace vimo
{

namespace
{
// Passes no image for the pressed state, so the button shows its mouse-over image while it is held
// down.
void setArrowImages (juce::ImageButton& button, bool pointsRight)
{
    button.setImages (false, true, true, Artwork::createArrow (pointsRight, false), 1.0f, {},
                      Artwork::createArrow (pointsRight, true), 1.0f, {}, {}, 1.0f, {});
}
} // namespace

QuickStartComponent::QuickStartComponent()
{
    PageStyle::add (*this, {&previousButton, &nextButton, &closeButton});
    setArrowImages (previousButton, false);
    setArrowImages (nextButton, true);
    closeButton.setButtonText (juce::translate ("Close"));
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff999999));
    closeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff999999));
    for (auto* button : std::initializer_list<juce::Button*>{&previousButton, &nextButton, &closeButton})
        button->addListener (this);

    const bool windows = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0;
    step1Picture = Artwork::createQuickStartPicture (0, windows);
    step2Picture = Artwork::createQuickStartPicture (1, windows);
    step3Picture = Artwork::createQuickStartPicture (2, windows);
    step4Picture = Artwork::createQuickStartPicture (3, windows);
    logo = Artwork::createLogo (128);
    // The entries point at this object's own image members, which works because the class cannot
    // be copied. The last one is null, which tells paint() that the closing page has no picture.
    pictures[0] = &step1Picture;
    pictures[1] = &step2Picture;
    pictures[2] = &step3Picture;
    pictures[3] = &step4Picture;
    pictures[4] = nullptr;

    for (auto* title : {"Quick start : Step 1", "Quick start : Step 2", "Quick start : Step 3", "Quick start : Step 4",
                        "Quick start : Done"})
        titles.add (juce::translate (title));
    for (auto* text :
         {"Plug in Leap Motion Controller and move your hand", "Double-click a gesture to highlight its configuration",
          "Click and drag to configure gesture MIDI", "Select a MIDI output in document settings", "Enjoy VIMO!"})
        texts.add (juce::translate (text));

    currentStep = 0;
    setSize (575, 615);
    updateButtons();
}

QuickStartComponent::~QuickStartComponent() = default;

// Step 0 shows only the next arrow, steps 1 to 3 show both arrows, and step 4 shows the previous
// arrow and "Close".
void QuickStartComponent::updateButtons()
{
    previousButton.setVisible (currentStep > 0);
    nextButton.setVisible (currentStep < numSteps - 1);
    closeButton.setVisible (currentStep == numSteps - 1);
}

void QuickStartComponent::showNextStep()
{
    nextButton.triggerClick();
}

void QuickStartComponent::showPreviousStep()
{
    previousButton.triggerClick();
}

void QuickStartComponent::buttonClicked (juce::Button* button)
{
    if (button == &previousButton)
        currentStep = juce::jmax (0, currentStep - 1);
    else if (button == &nextButton)
        currentStep = juce::jmin (numSteps - 1, currentStep + 1);
    else if (button == &closeButton)
    {
        // Rewound before the window closes, so the next opening starts at the first page.
        currentStep = 0;
        PageStyle::closeParentWindow (*this);
    }
    updateButtons();
    repaint();
}

void QuickStartComponent::resized()
{
    previousButton.setBounds (22, 32, 21, 64);
    nextButton.setBounds (534, 32, 21, 64);
    // Lies inside the area paint() gives to the picture, which is free because "Close" appears
    // only on the page without one.
    closeButton.setBounds (getWidth() / 2 - 75, 328, 150, 56);
}

void QuickStartComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
    g.drawImageWithin (logo, 98, 28, 64, 64,
                       juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", 28.0f, juce::Font::bold));
    g.drawText (titles[currentStep], 178, 44, 342, 30, juce::Justification::centredLeft, true);
    g.setFont (juce::Font ("Arial", 23.0f, juce::Font::bold));
    g.drawText (texts[currentStep], 18, 108, 540, 30, juce::Justification::centred, true);

    // Larger pictures are shrunk to fit the area, but smaller ones are not enlarged and stay
    // centred.
    if (auto* picture = pictures[currentStep])
        g.drawImageWithin (*picture, 18, 156, 540, 444,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}

} // namespace vimo
