/*
 * Sends presence 0 for a vanished hand to the processor, and on the display sets the pose and
 * zeroes the hand's cells.
 */
#include "engine/HandLostGesture.h"

#include "engine/GestureCell.h"
#include "engine/GestureDisplay.h"
#include "engine/GestureProcessor.h"
#include "engine/HandDirectionGesture.h"
#include "engine/HandMovementGesture.h"
#include "engine/HandPositionGesture.h"

namespace vimo
{

bool HandLostGesture::process (GestureProcessor& processor) const
{
    processor.processGesture (static_cast<GestureId> (hand | openness) | gesturePresence, 0.0);
    return true;
}

void HandLostGesture::display (GestureDisplay& display) const
{
    display.setHandOpenness (hand, openness);

    if (auto* cell = display.getRenderer (static_cast<GestureId> (hand) | gesturePresence))
        cell->setValue (hand, openness, 0.0);

    // Temporary gestures holding zeros reuse the normal display code, so the position, distance
    // and inclination cells are reset by the same route that fills them.
    HandPositionGesture (hand, openness, 0.0, 0.0, 0.0).display (display);
    HandMovementGesture (hand, openness, 0.0, 0.0, 0.0).display (display);
    HandDirectionGesture (hand, openness, 0.0, 0.0, 0.0).display (display);
}

} // namespace vimo
