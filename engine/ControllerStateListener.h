#pragma once

namespace vimo
{

// Told when the hand-tracking device connects or disconnects.
class ControllerStateListener
{
public:
    virtual ~ControllerStateListener() {}

    // Device thread (or the message thread, once, when the listener is
    // added); must not wait for the message thread.
    virtual void controllerStateChanged (bool connected) = 0;
};

} // namespace vimo
