#pragma once

namespace Leap
{

class Controller;

// Callbacks come on the controller's device thread (or, for injected frames,
// on the injecting thread), one at a time, never overlapping.
class Listener
{
public:
    virtual ~Listener() {}

    // Once, right after the listener is added; then onConnect when a device is attached.
    virtual void onInit (const Controller&) {}
    virtual void onConnect (const Controller&) {}
    virtual void onDisconnect (const Controller&) {}
    // On the removing thread, after the listener is out of the list.
    virtual void onExit (const Controller&) {}
    virtual void onFrame (const Controller&) {}
    virtual void onFocusGained (const Controller&) {}
    virtual void onFocusLost (const Controller&) {}
};

} // namespace Leap
