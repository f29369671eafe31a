#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The window of every auxiliary page: non-modal, sized to its page, centred on
// its parent, hidden (never destroyed) by its close button, Escape, Return or
// command W. Message thread only.
class VimoDialog : public juce::DocumentWindow, public juce::KeyListener, public juce::MessageListener
{
public:
    // Message thread; no lock. A width or height of 0 takes the page's own.
    // The parent must be on the desktop.
    VimoDialog (juce::Component* page, juce::Component* parent, int width, int height, int requiredButtons);
    ~VimoDialog() override;

    // Message thread; no lock. Shows the dialog in front, with the focus.
    static void showDialog (juce::Component* dialog);

    juce::Component* getPage() const noexcept { return page; }

    // Message thread; no lock. Resizable with a corner resizer, no maximum;
    // a hidden dialog stays hidden.
    void setResizableWithLimits (int minimumWidth, int minimumHeight);

    // Message thread; no lock.
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool, juce::Component*) override { return false; }
    // Message thread; no lock. Hides; shows the main window when no VIMO
    // window would be left on screen.
    void closeButtonPressed() override;

    // Message thread. Whether any VIMO document window other than the one
    // given is on screen.
    static bool isAnyWindowVisible (const juce::Component* except = nullptr);
    static void showMainWindowIfNoneVisible();
    // Message thread; no lock.
    void handleMessage (const juce::Message&) override;

private:
    juce::Component* page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VimoDialog)
};

} // namespace vimo
