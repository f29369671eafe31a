/*
 * Tests the popup window that frames a component, opens at the mouse and stays modal until it is
 * hidden. Placement is checked as plain arithmetic for several monitor arrangements. The other
 * tests need a display: they build a real window around a component that counts how often it is
 * hidden, then open, close and drag it. Each way of closing has to end in the same state, with
 * window and component hidden once and the modal state over.
 */
#include "ui/PopupDialogWindow.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vimo::PopupDialogWindow;

TEST (PopupPlacement, clampedIntoTheUserAreaCountingItsOriginOnce)
{
    struct Case
    {
        juce::Rectangle<int> area;
        juce::Point<int> mouse, expected;
    };
    // The wanted corner is the mouse minus (12, 44), so (300, 200) gives (288, 156). It is then
    // moved until the 356 x 444 window fits into the area: at (1400, 800) the limits are 1440 -
    // 356 = 1084 and 900 - 444 = 456. The areas that start away from zero would show an origin
    // that is added twice or left out.
    const Case cases[] = {
        // Below a 22 pixel panel.
        {{0, 22, 1440, 878}, {5, 30}, {0, 22}},
        {{0, 22, 1440, 878}, {300, 200}, {288, 156}},
        {{0, 22, 1440, 878}, {1400, 800}, {1084, 456}},
        // A second monitor to the right.
        {{1440, 0, 1920, 1080}, {1500, 100}, {1488, 56}},
        {{1440, 0, 1920, 1080}, {1450, 10}, {1440, 0}},
        {{1440, 0, 1920, 1080}, {3350, 1070}, {3004, 636}},
        // A monitor above and left of the main one.
        {{-1280, -1024, 1280, 1024}, {-1275, -1020}, {-1280, -1024}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (PopupDialogWindow::getPlacement (c.mouse, c.area, {356, 444}), c.expected)
            << c.area.toString() << " mouse " << c.mouse.toString();
}

// Counts how often it is hidden.
struct ShownComponent : public juce::Component
{
    ShownComponent() { setSize (344, 400); }
    void visibilityChanged() override
    {
        // JUCE calls this for showing as well as hiding, so only the change to hidden is counted.
        if (! isVisible())
            ++hides;
    }
    int hides = 0;
};

class PopupWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first, because the window built below needs a display.
        VIMO_UI_REQUIRE_DISPLAY();
        // The test keeps a raw pointer for its checks and does not delete the component it hands
        // to the window.
        shown = new ShownComponent();
        popup = std::make_unique<PopupDialogWindow> (shown, "advanced configuration");
    }

    ShownComponent* shown = nullptr;
    std::unique_ptr<PopupDialogWindow> popup;
};

TEST_F (PopupWindowTest, sizeAndPlaceOfTheShownComponent)
{
    EXPECT_EQ (popup->getWidth(), 356);
    EXPECT_EQ (popup->getHeight(), 444);
    // The frame adds 12 to the width, 6 on each side, and 44 to the height, 30 above the component
    // and 14 below.
    EXPECT_EQ (shown->getPosition(), juce::Point<int> (6, 30));
    EXPECT_EQ (popup->getTitleText(), "advanced configuration");
    EXPECT_FALSE (popup->isVisible());
}

TEST_F (PopupWindowTest, everyWayOfClosingHidesItAndItsComponentOnceAndEndsTheModalState)
{
    struct Way
    {
        const char* name;
        std::function<void (PopupDialogWindow&)> close;
    };
    // The cast reaches keyPressed through juce::Component, where it is public; the call is virtual
    // and still runs the window's own handling.
    const Way ways[] = {
        {"close button", [] (PopupDialogWindow& p) { p.getCloseButton().triggerClick(); }},
        {"escape", [] (PopupDialogWindow& p)
         { static_cast<juce::Component&> (p).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }},
        {"click outside", [] (PopupDialogWindow& p) { p.inputAttemptWhenModal(); }},
        {"call", [] (PopupDialogWindow& p) { p.setVisible (false); }},
    };
    for (const auto& way : ways)
    {
        // The same window is used for each way of closing, so the count starts again each time,
        // and a window that could not be reopened would fail here too.
        shown->hides = 0;
        popup->showAtMouse ("Left Open Hand Presence");
        ASSERT_TRUE (popup->isVisible()) << way.name;
        EXPECT_TRUE (shown->isVisible()) << way.name;
        EXPECT_TRUE (popup->isCurrentlyModal()) << way.name;
        EXPECT_EQ (popup->getTitleText(), "Left Open Hand Presence");

        way.close (*popup);
        // triggerClick only posts a message, so the window may still be visible when the call
        // returns.
        EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return ! popup->isVisible(); })) << way.name;
        popup->setVisible (false); // a second hide changes nothing
        // Lets late messages arrive before counting, so a delayed second hide would be noticed.
        vimo::test::pumpMessages (10);
        EXPECT_EQ (shown->hides, 1) << way.name;
        EXPECT_FALSE (popup->isCurrentlyModal()) << way.name;
    }
}

TEST_F (PopupWindowTest, showModalReturnsOnceTheWindowIsHidden)
{
    bool wasVisible = false;
    // showModal blocks until the window is hidden, so the closing call is queued beforehand and
    // runs inside the modal loop. The captured variables are still alive at that point.
    juce::MessageManager::callAsync (
        [&]
        {
            wasVisible = popup->isVisible();
            popup->closeButtonPressed();
        });
    popup->showModal ("title");
    EXPECT_TRUE (wasVisible);
    EXPECT_FALSE (popup->isVisible());
    EXPECT_EQ (shown->hides, 1);
}

TEST_F (PopupWindowTest, draggingTheTitleMovesTheWindowByTheDragDistanceOnly)
{
    popup->showAtMouse ("title");
    const auto start = popup->getPosition();
    auto* panel = popup->getContentComponent();
    juce::Component* title = nullptr;
    // The title label is not exposed by the window, so it is found among the panel's children by
    // its component name.
    for (auto* child : panel->getChildren())
        if (child->getName() == "title label")
            title = child;
    ASSERT_NE (title, nullptr);

    const juce::Point<float> down (100.0f, 10.0f);
    // The events name the title as their source but are handed to the panel, which decides by that
    // source whether to move the window.
    panel->mouseDown (vimo::test::mouseEventAt (*title, down, down));
    panel->mouseDrag (vimo::test::mouseEventAt (*title, down + juce::Point<float> (37.0f, -12.0f), down));
    // The window moves by the distance from the mouse-down point, here (37, -12), and not to the
    // mouse position.
    EXPECT_EQ (popup->getPosition(), start + juce::Point<int> (37, -12));

    // A drag inside the shown component is the component's own.
    const auto moved = popup->getPosition();
    panel->mouseDown (vimo::test::mouseEventAt (*shown, down, down));
    panel->mouseDrag (vimo::test::mouseEventAt (*shown, down + juce::Point<float> (50.0f, 50.0f), down));
    EXPECT_EQ (popup->getPosition(), moved);
    popup->setVisible (false);

    // A window that was dragged and closed can be opened again with its component visible.
    popup->showAtMouse ("again");
    EXPECT_TRUE (shown->isVisible());
    popup->setVisible (false);
}

} // namespace
