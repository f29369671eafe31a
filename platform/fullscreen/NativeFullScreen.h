#pragma once

// Full screen of a window, through the framework's own calls, with local
// notifications around each change since the window system sends none here.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

class FullScreenListener
{
public:
    virtual ~FullScreenListener() = default;

    virtual void willEnterFullScreen() = 0;
    virtual void didEnterFullScreen() = 0;
    virtual void willExitFullScreen() = 0;
    virtual void didExitFullScreen() = 0;
};

// Reads and sets the full-screen state of the window behind a native view (a
// peer's native handle). Cheap to make on the stack. Message thread only.
class MacFullScreen
{
public:
    explicit MacFullScreen (void* nativeView) noexcept : view (nativeView) {}
    virtual ~MacFullScreen() = default;

    // Message thread; no lock. False for a view that belongs to no window.
    bool isFullScreen() const;

    // Message thread; no lock. Does nothing when already in the wanted state,
    // otherwise tells every observer before and after the change.
    void setFullScreen (bool wanted);

private:
    juce::ComponentPeer* findPeer() const;

    void* view;
};

// Forwards the four full-screen notifications of any window of the process to
// one listener. Observes from construction to destruction. Message thread only.
class MacFullScreenNotifications
{
public:
    MacFullScreenNotifications();
    virtual ~MacFullScreenNotifications();

    // Message thread; no lock. The listener is not owned; null ignores them.
    void setListener (FullScreenListener* newListener) noexcept { listener = newListener; }

private:
    friend class MacFullScreen;
    enum class Event
    {
        willEnter,
        didEnter,
        willExit,
        didExit
    };
    static void post (Event);
    void deliver (Event);

    FullScreenListener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MacFullScreenNotifications)
};

} // namespace vimo
