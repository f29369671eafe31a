#pragma once

namespace vimo
{

// Told that a frame queued gestures: the gesture handler wakes on it.
class GestureQueueListener
{
public:
    virtual ~GestureQueueListener() {}

    // Device thread, at the end of a frame that queued at least one gesture;
    // must return at once.
    virtual void gesturesQueued() = 0;
};

} // namespace vimo
