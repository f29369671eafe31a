/*
 * Sends presence 1 for the hand in its pose to the processor, and shows the same on the display.
 */
#include "engine/HandSeenGesture.h"

#include "engine/GestureCell.h"
#include "engine/GestureDisplay.h"
#include "engine/GestureProcessor.h"

namespace vimo
{

bool HandSeenGesture::process (GestureProcessor& processor) const
{
    processor.processGesture (static_cast<GestureId> (hand | openness) | gesturePresence, 1.0);
    return true;
}

void HandSeenGesture::display (GestureDisplay& display) const
{
    display.setHandOpenness (hand, openness);

    // The lookup leaves out the pose, so both poses share one cell.
    if (auto* cell = display.getRenderer (static_cast<GestureId> (hand) | gesturePresence))
        cell->setValue (hand, openness, 1.0);
}

} // namespace vimo
