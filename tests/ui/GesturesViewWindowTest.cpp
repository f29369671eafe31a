/*
 * Runs the view in a desktop window and lets its OpenGL thread draw, covering pictures that come
 * and go with the window, full screen and destruction while drawing. Tests wait through
 * drawsFrames, which pumps messages until enough new frames are counted, and read the view's state
 * afterwards.
 */
#include "tests/support/DisplayGuard.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/ViewFixture.h"

namespace
{
using vimo::GesturesViewComponent;
using vimo::test::pumpMessagesUntil;

// The view in a window of its own, drawn by the real OpenGL render thread.
class GesturesViewWindow : public vimo::test::ViewFixture
{
protected:
    void SetUp() override
    {
        // Comes before anything is created, so that without a display no window or view is set up.
        VIMO_REQUIRE_DISPLAY();
        ViewFixture::SetUp();
        window.addAndMakeVisible (*view);
        window.setSize (640, 360);
        view->setBounds (window.getLocalBounds());
        view->updateFrameRate();
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    void TearDown() override
    {
        // The view can be null here, for instance after the test that destroys it. Otherwise it
        // leaves the window before the base class tears it down.
        if (view != nullptr)
            window.removeChildComponent (view.get());
        ViewFixture::TearDown();
    }

    // True once `count` more frames than now have been drawn with pictures.
    bool drawsFrames (std::uint64_t count = 3)
    {
        // The count is taken first, so frames drawn earlier do not help. After 10 seconds without
        // enough frames the result is false.
        const auto start = view->getFrameCount();
        return pumpMessagesUntil ([&] { return view->hasImages() && view->getFrameCount() >= start + count; }, 10000);
    }

    juce::Component window;
};

TEST_F (GesturesViewWindow, drawsFramesOnTheRenderThread)
{
    ASSERT_TRUE (drawsFrames());
    EXPECT_EQ (view->getScaledWidth(), 640);
    EXPECT_EQ (view->getScaledHeight(), 360);
}

TEST_F (GesturesViewWindow, documentBackgroundShowsFromTheNextFramesAndAnOversizedOneNever)
{
    ASSERT_TRUE (drawsFrames());
    juce::Image picture (juce::Image::RGB, 64, 48, true);
    document->setBackgroundImage (picture);
    // Two frames, because the first one counted may already have been under way when the picture
    // was set; the second began later.
    ASSERT_TRUE (drawsFrames (2));
    EXPECT_TRUE (view->hasBackgroundImage());

    // Wider than any texture this driver makes: refused on the render thread.
    juce::Image tooWide (juce::Image::RGB, 16384 * 2 + 1, 1, true);
    document->setBackgroundImage (tooWide);
    ASSERT_TRUE (drawsFrames (2));
    EXPECT_FALSE (view->hasBackgroundImage());

    // A refused picture must not block the next one that fits.
    document->setBackgroundImage (picture);
    ASSERT_TRUE (drawsFrames (2));
    EXPECT_TRUE (view->hasBackgroundImage());
}

TEST_F (GesturesViewWindow, hidingReleasesEveryPictureAndShowingMakesThemAgain)
{
    ASSERT_TRUE (drawsFrames());
    for (int round = 0; round < 3; ++round)
    {
        window.setVisible (false);
        // The framework detaches at once, with the render thread stopped.
        EXPECT_FALSE (view->hasImages());
        EXPECT_FALSE (view->getHandRenderer (1).hasImages());
        // Read after hiding, so any later rise would come from a thread still drawing.
        const auto frames = view->getFrameCount();
        vimo::test::pumpMessages (100);
        EXPECT_EQ (view->getFrameCount(), frames) << "no frames while hidden";

        window.setVisible (true);
        ASSERT_TRUE (drawsFrames()) << round;
    }
}

TEST_F (GesturesViewWindow, fullScreenAndBackKeepsDrawing)
{
    ASSERT_TRUE (drawsFrames());
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->setFullScreen (true);
    ASSERT_TRUE (drawsFrames());
    peer->setFullScreen (false);
    ASSERT_TRUE (drawsFrames());
}

TEST_F (GesturesViewWindow, destroyingTheViewWhileItDrawsStopsTheRenderThreadFirst)
{
    ASSERT_TRUE (drawsFrames());
    // In the background a pass may wait up to 250 ms, so the view is likely to be destroyed in the
    // middle of a wait, which has to end without a hang.
    foreground = false;
    view->setBackgroundFrameRateLimited (true); // long waits between passes
    vimo::test::pumpMessages (50);
    window.removeChildComponent (view.get());
    view.reset();
    // Getting this far without a crash or a deadlock is the whole check.
    SUCCEED();
}

TEST_F (GesturesViewWindow, restingMouseHidesTheCursorAndMovingShowsItAgain)
{
    view->mouseBecameInactive();
    EXPECT_EQ (view->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));
    view->mouseBecameActive();
    EXPECT_EQ (view->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

} // namespace
