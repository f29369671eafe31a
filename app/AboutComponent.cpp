/*
 * Builds the about page in its constructor, then lays it out and paints it at fixed coordinates.
 * The link, both labels and the button are child components positioned by resized(), while the
 * notice, the logos and the "Powered by" line are drawn by paint() in the gaps between them, so a
 * moved item has to be checked against both methods. A click on the ok button closes the window
 * that holds the page.
 */
#include "app/AboutComponent.h"

#include "app/Artwork.h"
#include "app/CommandIDs.h"
#include "app/CommandTable.h"
#include "app/PageStyle.h"

namespace vimo
{

const char* const AboutComponent::noticeLine = "\xc2\xa9 2026 The VIMO Project";

AboutComponent::AboutComponent()
    : link (CommandTable::getWebPage (CommandIDs::visitWebsite).toString (false),
            CommandTable::getWebPage (CommandIDs::visitWebsite))
{
    link.setTooltip (link.getURL().toString (false));
    link.setColour (juce::HyperlinkButton::textColourId, juce::Colours::white);

    for (auto* label : {&versionLabel, &nameLabel})
    {
        label->setFont (juce::Font (18.0f, juce::Font::bold));
        label->setEditable (false, false, false);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
    }
    versionLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setJustificationType (juce::Justification::centred);

    okButton.setName ("ok button");
    okButton.setButtonText (juce::translate ("ok"));
    okButton.addListener (this);
    PageStyle::add (*this, {&link, &versionLabel, &okButton, &nameLabel});

    logo = Artwork::createLogo (256);
    chordPlexLogo = Artwork::createChordPlexLogo();
    // The framework's own modules ship its logo; nothing is copied.
    juceLogo = juce::JUCESplashScreen::getSplashScreenLogo();

    // Calls resized() at once, so it comes after the children are set up.
    setSize (296, 420);
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        PageStyle::closeParentWindow (*this);
}

void AboutComponent::resized()
{
    const int w = getWidth();
    link.setBounds (0, 184, w, 18);
    // With w = 296 the name spans 92 to 150 and the version starts at 148, so the two read as one
    // line.
    versionLabel.setBounds (w / 2, 120, 56, 30);
    okButton.setBounds (w / 2 - 36, 368, 72, 24);
    nameLabel.setBounds (w / 2 - 56, 120, 58, 30);
}

void AboutComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    g.drawText (juce::String::fromUTF8 (noticeLine), 0, 159, w, 30, juce::Justification::centred, true);
    g.drawImageWithin (logo, 0, 8, w, 112, juce::RectanglePlacement::centred);
    g.setColour (juce::Colours::white);
    g.drawText (juce::translate ("Powered by"), 0, 225, w, 30, juce::Justification::centred, true);
    g.drawImageWithin (chordPlexLogo, 53, 263, 75, 71, juce::RectanglePlacement::centred);
    if (juceLogo != nullptr)
        juceLogo->drawWithin (g, {141.0f, 263.0f, 115.0f, 64.0f}, juce::RectanglePlacement::centred, 1.0f);
    else
        g.drawText ("JUCE", 141, 263, 115, 64, juce::Justification::centred, false);
}

} // namespace vimo
