/*
 * Forwards the three inclinations by pairing kinds with values index by index, so both arrays must
 * keep the same order.
 */
#include "engine/HandDirectionGesture.h"

#include "engine/GestureId.h"

namespace vimo
{

namespace
{
const std::uint32_t kinds[3] = {gesturePitch, gestureRoll, gestureYaw};
}

bool HandDirectionGesture::process (GestureProcessor& processor) const
{
    processValues (processor, kinds, values);
    return true;
}

void HandDirectionGesture::display (GestureDisplay& display) const
{
    displayValues (display, kinds, values);
}

} // namespace vimo
