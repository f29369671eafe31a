#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// A borderless modal popup that shows one component next to the mouse: a dark
// rounded panel, a title line that moves the window when dragged, and a round
// close button. Every way of closing it (the button, Escape, a click outside,
// a call) hides the shown component too, then ends the modal loop.
// Message thread only.
class PopupDialogWindow : public juce::DialogWindow
{
public:
    static constexpr int titleHeight = 32;

    // Takes ownership of content.
    PopupDialogWindow (juce::Component* content, const juce::String& name);
    ~PopupDialogWindow() override;

    // Places the window at the mouse and runs a modal loop; returns once it is hidden.
    void showModal (const juce::String& title);
    // Shows it where the mouse is without a modal loop: for callers that run
    // their own (and tests). Hiding it ends the modal state all the same.
    void showAtMouse (const juce::String& title);

    // Where the window's top-left goes for the mouse at a screen point: a
    // little up and left of it, kept inside the display's user area.
    static juce::Point<int> getPlacement (juce::Point<int> mouse, juce::Rectangle<int> userArea,
                                          juce::Point<int> windowSize) noexcept;

    juce::String getTitleText() const;
    juce::Component* getShownComponent() const noexcept { return shown; }
    juce::Button& getCloseButton() const;

    void setVisible (bool shouldBeVisible) override;
    void inputAttemptWhenModal() override;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    void closeButtonPressed() override;

private:
    juce::Component* shown = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDialogWindow)
};

} // namespace vimo
