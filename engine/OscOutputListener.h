#pragma once

#include "engine/GestureId.h"

namespace vimo
{

// Hears every OSC value the port outputs (also a repeat that is not sent
// again).
class OscOutputListener
{
public:
    virtual ~OscOutputListener() = default;

    // The thread that produced the value ("Gesture Handler", ramp timer or
    // message thread); must not block or call the port.
    virtual void handleOscOutput (GestureId id, double value) = 0;
};

} // namespace vimo
