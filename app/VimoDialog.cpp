/*
 * Builds a fixed-size dialog window around a page and hides it, rather than deleting it, when it
 * is dismissed, so the same window can be shown again. Escape, Return and command W post a message
 * to the window, whose handler takes the same path as the close button. That path hides the dialog
 * first and then brings back the main window if no other document window is visible.
 */
#include "app/VimoDialog.h"

#include "app/MainWindow.h"
#include "app/VimoApplication.h"

namespace vimo
{

namespace
{
// Hiding happens on its own message, after the key event has been handled.
class VimoMessage : public juce::Message
{
public:
    explicit VimoMessage (int code) : resultCode (code) {}
    const int resultCode; // 0 Escape or command W, 1 Return
};
} // namespace

VimoDialog::VimoDialog (juce::Component* pageToShow, juce::Component* parent, int width, int height,
                        int requiredButtons)
    : juce::DocumentWindow (pageToShow != nullptr ? pageToShow->getName() : juce::String(), juce::Colour (0xff111111),
                            requiredButtons, false),
      page (pageToShow)
{
    // Stays at zero when there is no parent, no peer or no known frame size, so the window then
    // gets the bare content size.
    juce::BorderSize<int> frame;
    if (parent != nullptr)
        if (auto* peer = parent->getPeer())
            if (auto border = peer->getFrameSizeIfPresent())
                frame = *border;

    // Zero means "use the page's own size". With a width of 400 and a frame of 4 on each side, the
    // window becomes 408 wide.
    const int contentWidth = width != 0 ? width : (page != nullptr ? page->getWidth() : 0);
    const int contentHeight = height != 0 ? height : (page != nullptr ? page->getHeight() : 0);

    // The window takes ownership of the page and deletes it.
    setContentOwned (page, true);
    setUsingNativeTitleBar (true);

    const int windowWidth = contentWidth + frame.getLeftAndRight();
    const int windowHeight = contentHeight + frame.getTopAndBottom();
    setSize (windowWidth, windowHeight);
    setResizeLimits (1, 1, windowWidth, windowHeight);
    setResizable (false, false);

    if (parent != nullptr)
        centreAroundComponent (parent, getWidth(), getHeight());

    // The window listens to itself, so keys that the focused child leaves unhandled still reach
    // keyPressed.
    addKeyListener (this);
    setWantsKeyboardFocus (false);

    // Only now on the desktop: re-creating a native window while hidden
    // brings it to the front, which maps it on X11.
    addToDesktop();
}

void VimoDialog::setResizableWithLimits (int minimumWidth, int minimumHeight)
{
    // A visible window stays on the desktop; a hidden one is taken off while the resize style
    // changes and put back afterwards.
    const bool wasOnDesktop = isOnDesktop();
    if (wasOnDesktop && ! isVisible())
        removeFromDesktop();

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());

    if (wasOnDesktop && ! isOnDesktop())
        addToDesktop();
}

VimoDialog::~VimoDialog()
{
    removeKeyListener (this);
}

void VimoDialog::showDialog (juce::Component* dialog)
{
    // The application's window accessors return null outside the windows' life, so null is
    // ignored.
    if (dialog == nullptr)
        return;
    dialog->setVisible (true);
    dialog->toFront (true);
}

bool VimoDialog::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Compares the key code alone, so Escape counts with any modifiers held; the command W test
    // below also compares modifiers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        postMessage (new VimoMessage (0));
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        postMessage (new VimoMessage (1));
        return true;
    }
    if (key == juce::KeyPress::createFromDescription ("command + W"))
    {
        postMessage (new VimoMessage (0));
        return true;
    }
    return false;
}

void VimoDialog::closeButtonPressed()
{
    // Must come before the check, or this dialog would itself count as a visible window.
    setVisible (false);
    showMainWindowIfNoneVisible();
}

bool VimoDialog::isAnyWindowVisible (const juce::Component* except)
{
    auto& desktop = juce::Desktop::getInstance();
    // Looks only at top-level desktop components; a null except leaves none out.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)))
            if (window != except && window->isVisible())
                return true;
    return false;
}

void VimoDialog::showMainWindowIfNoneVisible()
{
    // Without a dock or menu bar a process with no visible window cannot be reached.
    if (isAnyWindowVisible())
        return;
    if (auto* app = VimoApplication::getApp())
        if (auto* main = app->getMainWindow())
        {
            main->setVisible (true);
            main->toFront (true);
        }
}

void VimoDialog::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const VimoMessage*> (&message) != nullptr)
        closeButtonPressed();
}

} // namespace vimo
