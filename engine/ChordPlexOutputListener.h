#pragma once

#include "engine/GestureId.h"

namespace vimo
{

// Hears every value the ChordPlex output port's controllers sent
// successfully; a value equal to the last one sent is not reported.
class ChordPlexOutputListener
{
public:
    virtual ~ChordPlexOutputListener() = default;

    // The thread that sends ("Gesture Handler", the port's ramp timer or the
    // message thread); must not block or call the port. value: 0..0xFFFF.
    virtual void handleChordPlexOutput (GestureId id, unsigned int value) = 0;
};

} // namespace vimo
