/*
 * Measures palm movement by finding the same hand id in an earlier frame and subtracting the
 * positions.
 */
#include "platform/leap/Hand.h"

#include "platform/leap/Frame.h"

namespace Leap
{

Vector Hand::translation (const Frame& sinceFrame) const noexcept
{
    if (! valid)
        return {};

    const Hand earlier = sinceFrame.hand (handId);
    if (! earlier.isValid())
        return {};

    return palm - earlier.palmPosition();
}

} // namespace Leap
