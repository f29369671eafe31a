#pragma once

#include "engine/GestureId.h"

namespace vimo
{

// A consumer of gesture values: the output ports.
class GestureProcessor
{
public:
    virtual ~GestureProcessor() {}

    // "Gesture Handler" thread; called with the queue's processor lock held.
    virtual void processGesture (GestureId id, double value) = 0;

    // "Gesture Handler" thread, through GestureQueue::stopGesture; every
    // processor hears it, not only the one that asked. Back to rest with the
    // decay unless a ramp for the gesture already runs.
    virtual void gestureStopped (GestureId id) = 0;
};

} // namespace vimo
