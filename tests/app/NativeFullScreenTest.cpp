/*
 * Switches a real window in and out of full screen through MacFullScreen and records what
 * MacFullScreenNotifications reports. The fixture shows a plain DocumentWindow and connects one
 * recording listener to it. The tests compare the recorded order of events, the restored bounds,
 * and what happens when observers disappear, even in the middle of an announcement. The checks
 * follow each change directly, without running the message loop.
 */
#include "platform/fullscreen/NativeFullScreen.h"

#include "tests/support/DisplayGuard.h"

#include <gtest/gtest.h>

namespace
{

// Keeps the callbacks in order of arrival, so one comparison covers order, number and kind.
struct RecordingListener : vimo::FullScreenListener
{
    void willEnterFullScreen() override { events.add ("willEnter"); }
    void didEnterFullScreen() override { events.add ("didEnter"); }
    void willExitFullScreen() override { events.add ("willExit"); }
    void didExitFullScreen() override { events.add ("didExit"); }
    juce::StringArray events;
};

class NativeFullScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIMO_REQUIRE_DISPLAY();
        // The last argument puts the window on the desktop, which creates the peer whose native
        // handle fullScreen() needs.
        window = std::make_unique<juce::DocumentWindow> ("w", juce::Colours::black, 0, true);
        window->setBounds (100, 100, 400, 300);
        window->setVisible (true);
        notifications.setListener (&listener);
    }

    // Returns a new object for each call, so the state the tests read must come from the window
    // and not from the wrapper.
    vimo::MacFullScreen fullScreen() { return vimo::MacFullScreen (window->getPeer()->getNativeHandle()); }

    std::unique_ptr<juce::DocumentWindow> window;
    // Declared before notifications, which points to it and is therefore destroyed first.
    RecordingListener listener;
    vimo::MacFullScreenNotifications notifications;
};

TEST_F (NativeFullScreen, changesAreAnnouncedBeforeAndAfterAndRepeatsDoNothing)
{
    EXPECT_FALSE (fullScreen().isFullScreen());

    fullScreen().setFullScreen (true);
    EXPECT_TRUE (fullScreen().isFullScreen());
    fullScreen().setFullScreen (true);

    fullScreen().setFullScreen (false);
    EXPECT_FALSE (fullScreen().isFullScreen());
    fullScreen().setFullScreen (false);

    // Four changes of state would give eight events; the two repeated calls add none.
    EXPECT_EQ (listener.events, juce::StringArray ({"willEnter", "didEnter", "willExit", "didExit"}));
}

TEST_F (NativeFullScreen, leavingFullScreenRestoresTheWindowedBounds)
{
    const auto windowed = window->getBounds();
    fullScreen().setFullScreen (true);
    fullScreen().setFullScreen (false);
    EXPECT_EQ (window->getBounds(), windowed);
}

TEST_F (NativeFullScreen, everyObserverHearsAnyWindowAndAGoneOneNoLonger)
{
    RecordingListener second;
    {
        // This observer exists only while the window enters full screen, so its listener gets two
        // events and the fixture's gets all four.
        vimo::MacFullScreenNotifications other;
        other.setListener (&second);
        fullScreen().setFullScreen (true);
    }
    fullScreen().setFullScreen (false);

    EXPECT_EQ (second.events, juce::StringArray ({"willEnter", "didEnter"}));
    EXPECT_EQ (listener.events.size(), 4);
}

TEST_F (NativeFullScreen, anObserverDestroyedWhileOthersAreToldIsNotToldAfterwards)
{
    // The fixture's listener is told first; when told it destroys a later observer.
    struct Destroyer : vimo::FullScreenListener
    {
        // Destroys another observer while the announcement is still going round, so the loop over
        // the observers must cope with an entry that vanishes.
        void willEnterFullScreen() override { victim.reset(); }
        void didEnterFullScreen() override {}
        void willExitFullScreen() override {}
        void didExitFullScreen() override {}
        std::unique_ptr<vimo::MacFullScreenNotifications> victim;
    } destroyer;
    RecordingListener victimsListener;
    destroyer.victim = std::make_unique<vimo::MacFullScreenNotifications>();
    destroyer.victim->setListener (&victimsListener);
    notifications.setListener (&destroyer);

    fullScreen().setFullScreen (true);

    EXPECT_EQ (destroyer.victim, nullptr);
    EXPECT_TRUE (victimsListener.events.isEmpty());
    // destroyer is a local object and ends with this test, so the fixture's notifications must
    // stop pointing to it.
    notifications.setListener (&listener);
}

TEST (NativeFullScreenWithoutWindow, unknownViewIsNeverFullScreenAndIgnoresChanges)
{
    // An address that belongs to no window. Both this handle and a null one must simply read as
    // not full screen.
    int notAView = 0;
    vimo::MacFullScreen fullScreen (&notAView);
    fullScreen.setFullScreen (true);
    EXPECT_FALSE (fullScreen.isFullScreen());
    EXPECT_FALSE (vimo::MacFullScreen (nullptr).isFullScreen());
}

} // namespace
