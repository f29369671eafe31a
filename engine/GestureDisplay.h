#pragma once

#include "engine/GestureId.h"

namespace vimo
{

class GestureCell;

// The one display of gestures: the live view.
class GestureDisplay
{
public:
    virtual ~GestureDisplay() {}

    // "Gesture Handler" thread, under the queue's processing lock. The cell of
    // hand | kind (no openness), or null when there is none or the display
    // does not want updates right now.
    virtual GestureCell* getRenderer (GestureId id) = 0;

    // "Gesture Handler" thread, under the queue's processing lock. The pose
    // in which to draw the hand; 0 hides it.
    virtual void setHandOpenness (int hand, int openness) = 0;
};

} // namespace vimo
