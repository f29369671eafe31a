// Screenshots of the main window content in its layouts and of the open
// popup, taken by a script under the test display, and a real mouse drag.
#include "ui/MainComponent.h"

#include "engine/GestureQueue.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vimo::MainComponent;

// Goes up two levels from the test data folder and into "scripts" beside it, so a data folder at
// root/tests/data leads to root/scripts.
juce::File scriptsFolder()
{
    return juce::File (VIMO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("scripts");
}

// Runs a command to its end while the message loop keeps running.
int run (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;
    // A command that cannot be started gives -1, which callers that compare with 0 treat like any
    // other failure.
    if (! process.start (command))
        return -1;
    // The window under test lives in this process, so a blocking wait would keep it from
    // repainting or from handling the mouse input the command produces.
    while (process.isRunning())
        vimo::test::pumpMessages (10);
    if (output != nullptr)
        *output = process.readAllProcessOutput();
    return (int)process.getExitCode();
}

bool toolExists (const char* name)
{
    // "command -v" is built into the shell and so has to run through sh; it ends with 0 when the
    // tool is found.
    return run ({"sh", "-c", juce::String ("command -v ") + name}) == 0;
}

class UiOnScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIMO_UI_REQUIRE_DISPLAY();
        ASSERT_TRUE (toolExists ("import")) << "imagemagick is missing";
        ASSERT_TRUE (toolExists ("xdotool")) << "xdotool is missing";
        // Set before any component exists, so the content is drawn with this look from the start.
        juce::LookAndFeel::setDefaultLookAndFeel (&look);

        // Gives the pictures something to show: a slot with its own message, offset and scale, and
        // a disabled slot on channel 17. The drag test also relies on the message value of 7.
        auto config = current.document.getGestureConfig (0x211);
        config.midicc = 7;
        config.offset = 20;
        config.scale = 2.0;
        current.document.gestureConfigChanged (config);
        config = current.document.getGestureConfig (0x222);
        config.channel = 17;
        config.enabled = false;
        current.document.gestureConfigChanged (config);

        content = std::make_unique<MainComponent> (queue);
        content->documentChanged (&current.document);
        // The screen origin matches the crop that the screenshots use.
        content->setTopLeftPosition (0, 0);
        // A style of 0 asks for no title bar or border, so the content itself starts at the
        // corner.
        content->addToDesktop (0);
        content->setVisible (true);
        vimo::test::pumpMessages (100);
    }

    void TearDown() override
    {
        // The content goes before the default look is reset, and the reset comes before the look
        // member is destroyed, so no component or global pointer refers to a dead object.
        content.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void screenshot (const char* name, const juce::String& crop = {})
    {
        content->repaint();
        // Leaves time for a queued relayout and the repaint to reach the screen before the script
        // captures it.
        vimo::test::pumpMessages (150);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        juce::StringArray command{scriptsFolder().getChildFile ("ui-screenshot.sh").getFullPathName(),
                                  file.getFullPathName()};
        if (crop.isNotEmpty())
            command.add (crop);
        EXPECT_EQ (run (command), 0) << name;
        // Only rejects an empty or tiny file; what the picture shows is not compared.
        EXPECT_GT (file.getSize(), 1000) << name;
    }

    juce::LookAndFeel_V2 look;
    vimo::test::CurrentDocument current;
    vimo::GestureQueue queue;
    std::unique_ptr<MainComponent> content;
};

TEST_F (UiOnScreenTest, screenshotsOfTheFullCompactAndOneHandLayoutsAndTheOpenPopup)
{
    content->setControllerConnected (false);
    content->getRow (0x200)->setHighlightedHand (1);
    screenshot ("ui-full.png", "1280x720+0+0");

    content->setConfigPanelLayout (true, 0);
    screenshot ("ui-compact.png", "1280x720+0+0");

    content->setConfigPanelLayout (false, 2);
    screenshot ("ui-one-hand.png", "1280x720+0+0");

    content->setConfigPanelLayout (true, 1);
    screenshot ("ui-compact-one-hand.png", "1280x720+0+0");

    content->setConfigPanelLayout (false, 0);
    // The relayout must have run before the label's screen position is read, or the pointer would
    // go to its place in the previous layout.
    vimo::test::pumpMessages (20);
    auto* row = content->getRow (0x200);
    auto& dots = row->getAdvancedLabel (0);
    const auto at = dots.getScreenBounds().getCentre();
    // The pointer has to be in place first, because the popup opens at the mouse.
    ASSERT_EQ (run ({"xdotool", "mousemove", juce::String (at.x), juce::String (at.y)}), 0);
    vimo::test::pumpMessages (50);
    auto& popup = row->getAdvancedPopup();
    // The popup is filled and opened directly instead of by a click on the label, so the content
    // has to be loaded by hand.
    row->getAdvancedContent().loadConfig (current.document.getGestureConfig (0x211));
    popup.showAtMouse (vimo::getGestureName (0x211));
    screenshot ("ui-popup.png");
    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (at)->userArea;
    // Uses the same point, area and window size as the placement rule, which ties the real window
    // to the arithmetic tested on its own.
    EXPECT_EQ (popup.getPosition(), vimo::PopupDialogWindow::getPlacement (at, area, {356, 444}));
    popup.setVisible (false);
}

TEST_F (UiOnScreenTest, aSixPixelDragOnALabelChangesItsValueByOne)
{
    auto& label = content->getRow (0x200)->getMessageLabel (0);
    ASSERT_EQ (label.getText(), "7");
    const auto at = label.getScreenBounds().getCentre();
    const juce::String x (at.x), y (at.y);
    // Press, two moves of 3 pixels and release run in one command. Upward movement raises the
    // value, and the 6 pixels together make one step, from 7 to 8.
    ASSERT_EQ (run ({"xdotool", "mousemove", x, y, "mousedown", "1", "mousemove", x, juce::String (at.y - 3),
                     "mousemove", x, juce::String (at.y - 6), "mouseup", "1"}),
               0);
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return label.getText() == "8"; }));
    // The drag must reach the document too, not just the text of the label.
    EXPECT_EQ (current.document.getGestureConfig (0x211).midicc, 8);
}

} // namespace
