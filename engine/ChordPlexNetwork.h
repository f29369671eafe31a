#pragma once

#include "engine/ChordPlexAssignment.h"
#include "engine/ChordPlexDestination.h"
#include "engine/GestureId.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vimo
{

// The ChordPlex stack as the output port sees it: one local device with one
// output per gesture, each with one controller. The port's rules are written
// against this; the stack-backed form (ChordPlexStackNetwork) maps each call
// onto the stack's objects, tests put a scripted one in its place.
//
// Every call may block on the stack's API lock; none may be made while
// holding the application's document lock.
class ChordPlexNetwork
{
public:
    // What the stack tells the port; called on the stack's thread with the
    // stack's API lock held, so an implementation takes no port lock.
    class Events
    {
    public:
        virtual ~Events() = default;
        virtual void assignmentChanged (GestureId id, const ChordPlexAssignment& assignment) = 0;
        virtual void learnChanged (GestureId id, bool learning) = 0;
        // operation: 0 added, 1 removed, 2 unreachable, 3 reachable again, 4 expired and removed;
        // 0x1000 added for recording destinations.
        virtual void destinationChanged (GestureId id, const ChordPlexDestination& destination, int operation) = 0;
    };

    // The stack's results: 0 success; 13 accepted (destinations not yet
    // reachable); 17 no assignment; 21 no destination; anything else refused.
    enum Result : std::uint32_t
    {
        sent = 0,
        notYetReachable = 13,
        unassigned = 17,
        noDestination = 21,
        learning = 31
    };

    // Whether a result means the value reached the stack's state for good:
    // sent, or nowhere to go so offering it again changes nothing.
    static bool countsAsSent (std::uint32_t result) noexcept
    {
        return result == sent || result == notYetReachable || result == unassigned || result == noDestination;
    }

    using Factory = std::function<std::unique_ptr<ChordPlexNetwork>()>;

    virtual ~ChordPlexNetwork() = default;

    // Message thread, once: names the application, publishes the device, its
    // outputs and controllers, starts connecting. False when no stack could
    // be made; the port then stays inert.
    virtual bool publish (Events& events) = 0;
    // Message thread, once, after every sender has stopped; ends the stack.
    virtual void shutdown() = 0;

    // Any sending thread.
    virtual std::uint32_t sendValue (GestureId id, std::uint16_t value) = 0;

    // Message thread.
    virtual std::uint32_t learn (GestureId id) = 0;
    virtual void stopLearn() = 0;
    virtual bool isLearning() = 0;

    // Message thread. The output's first destination, whether reachable or
    // not; all zero when it has none.
    virtual ChordPlexDestination getDestination (GestureId id) = 0;
    // Replaces the output's destination.
    virtual void addDestination (GestureId id, const ChordPlexDestination& destination) = 0;
    virtual void removeAllDestinations (GestureId id) = 0;

    // Message thread.
    virtual ChordPlexAssignment getAssignment (GestureId id) = 0;
    virtual void assign (GestureId id, const ChordPlexAssignment& assignment) = 0;
    virtual void resetAssignment (GestureId id) = 0;
};

} // namespace vimo
