#pragma once

#include "engine/GestureId.h"

namespace vimo
{

// Hears every MIDI value the port outputs (also a repeat that is not sent
// again).
class MidiOutputListener
{
public:
    enum Kind
    {
        sevenBit = 0,        // one controller, the positive half of a dual pair, or channel pressure
        fourteenBit = 1,     // a controller pair or the pitch wheel
        negativeSevenBit = 2 // magnitude on the negative controller of a dual pair
    };

    virtual ~MidiOutputListener() = default;

    // The thread that sends ("Gesture Handler", ramp timer or message thread),
    // with the port's value lock held: must not block or call the port.
    virtual void handleMidiOutput (GestureId id, int kind, int value) = 0;
};

} // namespace vimo
