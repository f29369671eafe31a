/*
 * Forwards the three palm coordinates by pairing kinds with values index by index, so reordering
 * one array means reordering the other.
 */
#include "engine/HandPositionGesture.h"

#include "engine/GestureId.h"

namespace vimo
{

namespace
{
const std::uint32_t kinds[3] = {gesturePositionX, gesturePositionY, gesturePositionZ};
}

bool HandPositionGesture::process (GestureProcessor& processor) const
{
    processValues (processor, kinds, values);
    return true;
}

void HandPositionGesture::display (GestureDisplay& display) const
{
    displayValues (display, kinds, values);
}

} // namespace vimo
