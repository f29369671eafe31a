/*
 * Handles a swipe without touching either argument, passing just its direction to AccessPoints.
 */
#include "engine/SwipeGesture.h"

#include "engine/AccessPoints.h"

namespace vimo
{

bool SwipeGesture::process (GestureProcessor&) const
{
    return true;
}

void SwipeGesture::display (GestureDisplay&) const
{
    AccessPoints::swipeDetected (direction);
}

} // namespace vimo
