/*
 * Forwards the three distances by pairing kinds with values index by index, so reordering one
 * array means reordering the other.
 */
#include "engine/HandMovementGesture.h"

#include "engine/GestureId.h"

namespace vimo
{

namespace
{
const std::uint32_t kinds[3] = {gestureDistanceX, gestureDistanceY, gestureDistanceZ};
}

bool HandMovementGesture::process (GestureProcessor& processor) const
{
    processValues (processor, kinds, values);
    return true;
}

void HandMovementGesture::display (GestureDisplay& display) const
{
    displayValues (display, kinds, values);
}

} // namespace vimo
