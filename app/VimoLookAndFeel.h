#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The one look of the application: the classic look with quieter outlines and
// its own drawing of toggling text buttons and flat pop-up menus.
class VimoLookAndFeel : public juce::LookAndFeel_V2
{
public:
    VimoLookAndFeel();

    // Message thread (paint); no lock.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    // Message thread (paint); no lock.
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    // Message thread (paint); no lock.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    // Any thread; no lock. The compact font of the main window's texts.
    static juce::Font getNarrowFont (float height);
};

} // namespace vimo
