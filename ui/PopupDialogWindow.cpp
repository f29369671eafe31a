/*
 * Builds a popup from two layers: a transparent window without borders, and a panel inside it that
 * draws the background and holds the title, close button and shown component. Showing places the
 * window by the mouse and makes it modal. The button and a click outside both lead through
 * closeButtonPressed to setVisible (false), which hides window and component and ends the modal
 * state. Closing deletes nothing, so one window can be shown many times.
 */
#include "ui/PopupDialogWindow.h"

#include "ui/NarrowFont.h"

namespace vimo
{

namespace
{
// With even-odd filling the bars become holes in the disc. They are three rectangles that only
// touch, because overlapping bars would fill the centre again. The rotation, about 45 degrees,
// turns the plus into an x.
juce::Path makeCrossShape()
{
    juce::Path cross;
    cross.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
    cross.addRectangle (0.0f, 43.0f, 100.0f, 14.0f);
    cross.addRectangle (43.0f, 0.0f, 14.0f, 43.0f);
    cross.addRectangle (43.0f, 57.0f, 14.0f, 43.0f);
    cross.setUsingNonZeroWinding (false);
    cross.applyTransform (juce::AffineTransform::rotation (0.78525f, 50.0f, 50.0f));
    return cross;
}

std::unique_ptr<juce::Drawable> makeCloseImage (juce::Colour crossColour)
{
    auto image = std::make_unique<juce::DrawableComposite>();

    juce::Path disc;
    disc.addEllipse (-10.0f, -10.0f, 120.0f, 120.0f);
    auto background = std::make_unique<juce::DrawablePath>();
    background->setPath (disc);
    background->setFill (juce::Colour (0x99ffffff));
    image->addAndMakeVisible (background.release());

    auto cross = std::make_unique<juce::DrawablePath>();
    cross->setPath (makeCrossShape());
    cross->setFill (crossColour);
    image->addAndMakeVisible (cross.release());

    // Content area and bounding box are equal, so the drawing keeps its own coordinates; both
    // reach 10 units beyond the cross on each side to take in the whole background disc.
    image->setContentArea ({-10.0f, -10.0f, 120.0f, 120.0f});
    image->setBoundingBox (juce::Rectangle<float> (-10.0f, -10.0f, 120.0f, 120.0f));
    return image;
}

class PopupDialogContentComponent : public juce::Component, public juce::Button::Listener
{
public:
    PopupDialogContentComponent (PopupDialogWindow& owner, juce::Component* shownComponent, const juce::String& name)
        : window (owner), content (shownComponent)
    {
        titleLabel.setName ("title label");
        titleLabel.setText (name, juce::dontSendNotification);
        titleLabel.setFont (getNarrowFont (16.0f));
        titleLabel.setJustificationType (juce::Justification::centred);
        titleLabel.setEditable (false, false, false);
        titleLabel.setColour (juce::Label::textColourId, juce::Colour (0x99ffffff));
        titleLabel.setAlwaysOnTop (true);
        addAndMakeVisible (titleLabel);
        // Presses and drags on the label arrive in this panel's mouse methods, with the label as
        // eventComponent.
        titleLabel.addMouseListener (this, false);

        const auto normal = makeCloseImage (juce::Colour (0xcc000000));
        const auto over = makeCloseImage (juce::Colour (0x59000000));
        // The button keeps copies of both drawings, so the local ones may go at the end of the
        // constructor.
        closeButton.setImages (normal.get(), over.get());
        closeButton.setBounds (8, 8, 17, 17);
        closeButton.setAlwaysOnTop (true);
        closeButton.setTriggeredOnMouseDown (true);
        closeButton.setTooltip (juce::translate ("Close popup"));
        addAndMakeVisible (closeButton);
        closeButton.addListener (this);

        addAndMakeVisible (*content);
        // The content must have its size by now, as the panel is measured from it: 200 x 100 gives
        // 212 x 144. It starts at 30 while the title is 32 high, so the always-on-top title covers
        // the 2 shared rows.
        content->setTopLeftPosition (6, 30);
        setSize (content->getWidth() + 12, content->getHeight() + PopupDialogWindow::titleHeight + 12);
    }

    ~PopupDialogContentComponent() override { closeButton.removeListener (this); }

    void resized() override { titleLabel.setSize (getWidth(), PopupDialogWindow::titleHeight); }

    void paint (juce::Graphics& g) override
    {
        const auto w = (float)getWidth();
        const auto h = (float)getHeight();
        // This light strip is painted first and shows faintly through the nearly opaque dark
        // panel, as a title band.
        g.setColour (juce::Colour (0xddffffff));
        g.fillRect (5.0f, 5.0f, w - 10.0f, 25.0f);
        g.setColour (juce::Colour (0xe8000000));
        g.fillRoundedRectangle (3.0f, 3.0f, w - 6.0f, h - 6.0f, 5.0f);
        g.setColour (juce::Colour (0xffa3a3a3));
        g.drawRoundedRectangle (3.0f, 3.0f, w - 6.0f, h - 6.0f, 5.0f, 2.7f);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.eventComponent == &titleLabel)
            dragStartPosition = window.getPosition();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        // The offset counts from the press, not from the previous event, so it is added to the
        // position saved in mouseDown: from (100, 100), 30 pixels to the right gives (130, 100).
        if (e.eventComponent == &titleLabel)
            window.setTopLeftPosition (dragStartPosition + e.getOffsetFromDragStart());
    }

    void buttonClicked (juce::Button* button) override
    {
        if (button == &closeButton)
            window.closeButtonPressed();
    }

    juce::Label titleLabel;
    juce::DrawableButton closeButton{"closePopup", juce::DrawableButton::ImageFitted};

private:
    PopupDialogWindow& window;
    std::unique_ptr<juce::Component> content;
    juce::Point<int> dragStartPosition;
};
} // namespace

// The panel owns content and the window owns the panel, so shown is a plain pointer that stays
// valid as long as the panel does. The window stays off the desktop until it is first shown.
PopupDialogWindow::PopupDialogWindow (juce::Component* content, const juce::String& name)
    : juce::DialogWindow (name, juce::Colour (0x00000000), true, false), shown (content)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setTitleBarButtonsRequired (0, false);
    setOpaque (false);
    auto* panel = new PopupDialogContentComponent (*this, content, name);
    setContentOwned (panel, true);
    setSize (panel->getWidth(), panel->getHeight());
}

PopupDialogWindow::~PopupDialogWindow() = default;

juce::Point<int> PopupDialogWindow::getPlacement (juce::Point<int> mouse, juce::Rectangle<int> area,
                                                  juce::Point<int> size) noexcept
{
    // Clamped in screen coordinates, so the area's origin counts once: right on
    // a second monitor and below a panel alike.
    const auto p = mouse - juce::Point<int> (12, 44);
    // For a 212 x 144 window on a 1920 x 1080 area, a mouse at (500, 400) gives (488, 356), while
    // one at x = 1900 is held at 1708. The right and bottom limits apply last, so they win when
    // the window is larger than the area.
    return {juce::jmin (juce::jmax (p.x, area.getX()), area.getRight() - size.x),
            juce::jmin (juce::jmax (p.y, area.getY()), area.getBottom() - size.y)};
}

juce::String PopupDialogWindow::getTitleText() const
{
    if (auto* panel = dynamic_cast<PopupDialogContentComponent*> (getContentComponent()))
        return panel->titleLabel.getText();
    return {};
}

juce::Button& PopupDialogWindow::getCloseButton() const
{
    // The reference cast throws on any other content type, where getTitleText returns an empty
    // string.
    return dynamic_cast<PopupDialogContentComponent&> (*getContentComponent()).closeButton;
}

void PopupDialogWindow::showAtMouse (const juce::String& title)
{
    if (auto* panel = dynamic_cast<PopupDialogContentComponent*> (getContentComponent()))
        panel->titleLabel.setText (title, juce::dontSendNotification);
    // The last closing hid the component separately from the window, so it has to be made visible
    // again.
    shown->setVisible (true);

    const auto mouse = juce::Desktop::getMousePosition();
    // Used when no display is found at the mouse; in practice it only keeps the position from
    // going negative.
    juce::Rectangle<int> area (0, 0, 1 << 20, 1 << 20);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (mouse))
        area = display->userArea;
    setTopLeftPosition (getPlacement (mouse, area, {getWidth(), getHeight()}));

    // Joins the desktop on first use, so that rows can be built without a display.
    if (! isOnDesktop())
        addToDesktop();
    setVisible (true);
    toFront (true);
    enterModalState (true);
}

void PopupDialogWindow::showModal (const juce::String& title)
{
    showAtMouse (title);
#if JUCE_MODAL_LOOPS_PERMITTED
    // Continues the modal state entered by showAtMouse and blocks until setVisible (false) ends
    // it. Where modal loops are not permitted, the call returns at once with the popup still open.
    runModalLoop();
#endif
}

void PopupDialogWindow::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible)
    {
        juce::DialogWindow::setVisible (true);
        return;
    }
    // A repeated close stops here, so the modal state is ended once per showing.
    if (! isVisible())
        return;
    juce::DialogWindow::setVisible (false);
    shown->setVisible (false);
    // Comes last, so window and component are already hidden when a waiting showModal returns.
    exitModalState (0);
}

// Replaces JUCE's default alert sound for input outside a modal component.
void PopupDialogWindow::inputAttemptWhenModal()
{
    closeButtonPressed();
}

void PopupDialogWindow::closeButtonPressed()
{
    setVisible (false);
}

} // namespace vimo
