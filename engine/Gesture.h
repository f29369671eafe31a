#pragma once

#include <cstdint>

namespace vimo
{

class GestureProcessor;
class GestureDisplay;

// What the device thread saw in a frame, turned into per-id values on the
// "Gesture Handler" thread. Immutable once built; owned by the queue while
// queued and deleted after its display step.
class Gesture
{
public:
    Gesture (std::int32_t handToUse, std::int32_t opennessToUse) noexcept : hand (handToUse), openness (opennessToUse)
    {
    }
    virtual ~Gesture() {}

    // "Gesture Handler" thread. Hands every value to the processor; false
    // would stop the queue's pass (none of ours returns false).
    virtual bool process (GestureProcessor& processor) const = 0;

    // "Gesture Handler" thread, under the queue's processing lock.
    virtual void display (GestureDisplay& display) const = 0;

    const std::int32_t hand;     // 1 left, 2 right, 0 none
    const std::int32_t openness; // 0x10 open, 0x20 closed, 0 none

protected:
    // The shared steps of the three-valued kinds: one processGesture per kind
    // in order, and one cell value per kind after telling the display the pose.
    void processValues (GestureProcessor& processor, const std::uint32_t (&kinds)[3], const double (&values)[3]) const;
    void displayValues (GestureDisplay& display, const std::uint32_t (&kinds)[3], const double (&values)[3]) const;

private:
    Gesture (const Gesture&) = delete;
    Gesture& operator= (const Gesture&) = delete;
};

} // namespace vimo
