/*
 * Tests the main window content, from the static layout and scroll arithmetic up to a live
 * component with its banner, live view, legend and scrolling strip of mapping rows. The fixture
 * builds the content on a gesture queue, and the tests call its setters, sometimes from another
 * thread, then pump messages before they read bounds or colours. Requests take effect in two
 * stages: the state changes at once, while the relayout follows on the message loop. The last
 * tests follow file drops, document edits and the indicator through to the row or opener they must
 * reach.
 */
#include "ui/MainComponent.h"

#include "engine/GestureQueue.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using vimo::MainComponent;

TEST (MainContentLayout, numbersOfTheViewTheLegendAndTheViewport)
{
    struct Case
    {
        bool banner, panel, legend;
        int stripWidth;
        juce::Rectangle<int> view;
        // No value means the legend is hidden and must get no position.
        std::optional<juce::Point<int>> legendAt;
        juce::Rectangle<int> viewport;
    };
    // The panel takes 213 + 12 = 225 pixels, which leaves 495 for the view, and a banner takes 30
    // more from the top of the view only. A strip that fits is centred together with the legend:
    // (1280 - 108 - 600) / 2 = 286. A strip of 1000 would come out at 86, under the legend, so it
    // starts at 108 instead. Without the panel, legend and viewport move to y 720, just below the
    // visible area.
    const Case cases[] = {
        {false, true, true, 2320, {0, 0, 1280, 495}, juce::Point<int> (0, 495), {108, 495, 1172, 225}},
        {false, true, true, 1000, {0, 0, 1280, 495}, juce::Point<int> (0, 495), {108, 495, 1000, 225}},
        {false, true, true, 600, {0, 0, 1280, 495}, juce::Point<int> (0, 495), {286, 495, 600, 225}},
        {true, true, true, 2320, {0, 30, 1280, 465}, juce::Point<int> (0, 495), {108, 495, 1172, 225}},
        {true, false, true, 2320, {0, 30, 1280, 690}, juce::Point<int> (0, 720), {108, 720, 1172, 225}},
        {false, true, false, 730, {0, 0, 1280, 495}, std::nullopt, {275, 495, 730, 225}},
    };
    for (const auto& c : cases)
    {
        const auto layout =
            MainComponent::computeLayout (1280, 720, c.banner, c.panel, c.legend, 108, {c.stripWidth, 213});
        EXPECT_EQ (layout.liveView, c.view) << c.banner << c.panel << c.legend << " strip " << c.stripWidth;
        EXPECT_EQ (layout.legendPosition, c.legendAt) << c.banner << c.panel << c.legend << " strip " << c.stripWidth;
        EXPECT_EQ (layout.viewport, c.viewport) << c.banner << c.panel << c.legend << " strip " << c.stripWidth;
    }
}

TEST (MainContentLayout, aScrollTakesTenTruncatedSteps)
{
    juce::Array<int> positions;
    // The arguments are start, target and step. Step 3 of 10 towards 95 is 28.5, cut to 28, and
    // step 10 lands exactly on the target.
    for (int step = 1; step <= 10; ++step)
        positions.add (MainComponent::getScrollPosition (0, 95, step));
    EXPECT_EQ (positions, juce::Array<int> ({9, 19, 28, 38, 47, 57, 66, 76, 85, 95}));
    // The way from 100 to -45 is -145, and half of it is -72.5. Cutting toward zero gives 28,
    // where rounding down would give 27.
    EXPECT_EQ (MainComponent::getScrollPosition (100, -45, 5), 28); // toward zero: 100 - 72
}

class MainContentTest : public ::testing::Test
{
protected:
    vimo::test::CurrentDocument current;
    vimo::GestureQueue queue;
    // Declared after the queue because it is built with a reference to it; members are destroyed
    // in reverse order, so the content goes first.
    MainComponent content{queue};
};

TEST_F (MainContentTest, startsAt1280By720WithTheDefaultStripAndNoBanner)
{
    EXPECT_EQ (content.getWidth(), 1280);
    EXPECT_EQ (content.getHeight(), 720);
    // Ten rows of 230 pixels with a margin of 10 at each end.
    EXPECT_EQ (content.getRowStrip().getBounds().getWidth(), 2320);
    EXPECT_EQ (content.getRowStrip().getHeight(), 213);
    EXPECT_FALSE (content.getBanner().isVisible());
    EXPECT_EQ (content.getLiveView().getBounds(), juce::Rectangle<int> (0, 0, 1280, 495));
    EXPECT_EQ (content.getLegend().getPosition(), juce::Point<int> (0, 495));
    EXPECT_EQ (content.getViewport().getBounds(), juce::Rectangle<int> (108, 495, 1172, 225));
    // The row of kind 0x500 stands at index 2, so the order in the strip does not follow the
    // numeric order of the kinds.
    EXPECT_EQ (content.getRow (0x500)->getX(), 10 + 2 * 230);
    EXPECT_EQ (content.getRow (0x500)->getTitleLabel().getText(), "Left & Right Distance");
    EXPECT_EQ (content.getRow (0xB00), nullptr);
}

TEST_F (MainContentTest, theBannerFollowsTheControllerStateFromAnyThread)
{
    std::thread device ([this] { content.setControllerConnected (false); });
    // Joining only proves that the call has returned. The banner itself changes on the message
    // thread, so its visibility has to be awaited by pumping messages.
    device.join();
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return content.getBanner().isVisible(); }));
    EXPECT_EQ (content.getBanner().getBounds(), juce::Rectangle<int> (0, 0, 1280, 30));
    EXPECT_EQ (content.getLiveView().getY(), 30);

    content.setControllerConnected (true);
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return ! content.getBanner().isVisible(); }));
    EXPECT_EQ (content.getLiveView().getBounds(), juce::Rectangle<int> (0, 0, 1280, 495));
}

TEST_F (MainContentTest, panelVisibilityAndTheCompactOneHandLayout)
{
    content.setConfigPanelVisible (false);
    EXPECT_FALSE (content.isConfigPanelVisible());
    // The relayout is queued by the setter, so the bounds are old until messages have run.
    vimo::test::pumpMessages (20);
    EXPECT_EQ (content.getLiveView().getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));
    EXPECT_EQ (content.getLegend().getY(), 720);
    EXPECT_EQ (content.getViewport().getY(), 720);
    content.setConfigPanelVisible (true);

    content.setConfigPanelLayout (true, 1);
    EXPECT_TRUE (content.isConfigPanelCompact()); // counts at once, before the relayout
    EXPECT_EQ (content.getActiveHand(), 1);
    // A compact row with one hand is 71 wide, so the strip is 10 + 10 * 71 + 10 = 730. It then
    // fits beside the legend and is centred with it, at (1280 - 108 - 730) / 2 = 221.
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return content.getRowStrip().getWidth() == 730; }));
    EXPECT_TRUE (content.getLegend().isCompact());
    EXPECT_EQ (content.getRow (0xA00)->getBounds(), juce::Rectangle<int> (10 + 9 * 71, 0, 71, 213));
    EXPECT_EQ (content.getViewport().getBounds(), juce::Rectangle<int> (221, 495, 730, 225));

    content.setConfigPanelLayout (false, 2);
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return content.getRowStrip().getWidth() == 10 + 1150 + 10; }));
    EXPECT_FALSE (content.getLegend().isCompact());
    // With the left hand hidden, the first right-hand toggle takes the place at x 20 instead of
    // its two-hand place at x 116.
    EXPECT_EQ (content.getRow (0x100)->getEnableButton (2).getPosition(), juce::Point<int> (20, 44));
}

TEST_F (MainContentTest, aLayoutAskedForBeforeThePreviousRelayoutRanKeepsTheCompactToggle)
{
    // The compact command, then at once a document change that re-applies the
    // current compact state with the document's active hand.
    content.setConfigPanelLayout (! content.isConfigPanelCompact(), content.getActiveHand());
    // This reads the compact state before the first relayout has run. It has to report the
    // requested state: if it reported the one still on screen, this second call would cancel the
    // toggle.
    content.setConfigPanelLayout (content.isConfigPanelCompact(), 2);
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return content.getRowStrip().getWidth() == 730; }));
    EXPECT_TRUE (content.getLegend().isCompact());
    EXPECT_EQ (content.getRow (0x100)->getActiveHand(), 2);
}

TEST_F (MainContentTest, scrollingCentresTheRowAndHighlightsTheHand)
{
    // Puts a highlight on another row first, to show that scrolling to a gesture also clears the
    // old one.
    content.getRow (0x800)->setHighlightedHand (2);
    // An id joins kind, openness and hand: 0x321 is kind 0x300, openness 0x20 and hand 1, so the
    // left half of that row must light up.
    content.scrollToGesture (0x300 | 0x21);
    auto* row = content.getRow (0x300);
    // The row's centre minus half the viewport width: 700 + 115 - 586 = 229.
    const int target = 10 + 3 * 230 + 115 - 1172 / 2;
    ASSERT_TRUE (
        vimo::test::pumpMessagesUntil ([&] { return content.getViewport().getViewPositionX() == target; }, 3000));
    EXPECT_EQ (row->getHighlightedHand(), 1);
    EXPECT_EQ (content.getRow (0x800)->getHighlightedHand(), 0);

    // A row left of the middle gives a negative target, which the viewport clamps.
    content.scrollToGesture (0x100 | 0x12);
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return content.getViewport().getViewPositionX() == 0; }, 3000));
    EXPECT_EQ (content.getRow (0x100)->getHighlightedHand(), 2);

    // A release on the background clears every highlight.
    content.mouseUp (vimo::test::mouseEventAt (content, {5.0f, 5.0f}, {5.0f, 5.0f}));
    EXPECT_EQ (content.getRow (0x100)->getHighlightedHand(), 0);
}

TEST_F (MainContentTest, droppedFilesAreTriedFromTheLastUntilOneOpens)
{
    juce::StringArray tried;
    // Stands in for opening a document: it records the order of the attempts and accepts only the
    // .vimo extension.
    content.setDocumentOpener (
        [&] (const juce::File& f)
        {
            tried.add (f.getFileName());
            return f.hasFileExtension (".vimo");
        });
    // juce::File expects absolute paths, so the names are placed in the temp folder. The files
    // themselves are not created, as only their names count here.
    const auto path = [] (const char* name)
    { return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name).getFullPathName(); };

    EXPECT_FALSE (content.isInterestedInFileDrag ({path ("notes.txt")}));
    // One suitable file among those dragged is enough, but a relative path does not count even
    // with the right extension.
    EXPECT_TRUE (content.isInterestedInFileDrag ({path ("set.vimo"), path ("notes.txt")}));
    EXPECT_FALSE (content.isInterestedInFileDrag ({"relative.vimo"}));

    // The last file, notes.txt, is refused, then set.vimo opens and ends the search, so first.vimo
    // is not tried.
    content.filesDropped ({path ("first.vimo"), path ("set.vimo"), path ("notes.txt")}, 0, 0);
    EXPECT_EQ (tried, juce::StringArray ({"notes.txt", "set.vimo"}));
}

TEST_F (MainContentTest, theRowsShowTheDocumentAndSendTheirEditsToIt)
{
    auto& document = current.document;
    auto config = document.getGestureConfig (0x922);
    config.midicc = 21;
    config.channel = 17;
    document.gestureConfigChanged (config);
    // The document was edited directly, so the rows learn of it through this call. Id 0x922 is
    // slot 2 of the 0x900 row, and channel 17 is shown as OSC.
    content.documentChanged (&document);

    auto* roll = content.getRow (0x900);
    EXPECT_EQ (roll->getChannelLabel (2).getText(), "OSC");
    EXPECT_EQ (roll->getMessageLabel (2).getText(), "21");

    roll->getOffsetLabel (2).setText ("40", juce::sendNotification);
    EXPECT_EQ (document.getGestureConfig (0x922).offset, 40);

    // Closing puts the rows back to default values and cuts their link to the document: the label
    // returns to 1, and the later edit to 10 leaves the stored offset at 40.
    content.documentClosing (&document);
    EXPECT_EQ (roll->getChannelLabel (2).getText(), "1");
    roll->getOffsetLabel (2).setText ("10", juce::sendNotification);
    EXPECT_EQ (document.getGestureConfig (0x922).offset, 40);
}

TEST_F (MainContentTest, theChordPlexIndicatorReachesTheRowOfTheGesturesKind)
{
    std::thread stack ([this] { content.setChordPlexIndicator (0x612, true); });
    stack.join();
    // 0x612 is kind 0x600, openness 0x10 and hand 2, which is slot 3 of that row.
    auto& label = content.getRow (0x600)->getChannelLabel (3);
    EXPECT_TRUE (vimo::test::pumpMessagesUntil (
        [&] { return label.findColour (juce::Label::outlineColourId) == juce::Colour (0xffff0000); }));
    content.setChordPlexIndicator (0xB12, true); // no row of that kind: nothing happens
}

} // namespace
