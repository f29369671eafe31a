#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vimo
{

// hand | openness | kind; bits 16-31 are always zero.
using GestureId = std::uint32_t;

enum GestureField : GestureId
{
    handLeft = 0x01,
    handRight = 0x02,

    opennessOpen = 0x10,
    opennessClosed = 0x20,

    gesturePresence = 0x100,
    gesturePositionX = 0x200,
    gesturePositionY = 0x300,
    gesturePositionZ = 0x400,
    gestureDistanceX = 0x500,
    gestureDistanceY = 0x600,
    gestureDistanceZ = 0x700,
    gesturePitch = 0x800,
    gestureRoll = 0x900,
    gestureYaw = 0xA00
};

constexpr int numGestureSlots = 40;
constexpr int numGestureKinds = 10;

GestureId getGestureHand (GestureId id) noexcept;
GestureId getGestureOpenness (GestureId id) noexcept;
GestureId getGestureType (GestureId id) noexcept;
GestureId getLinkedGesture (GestureId id) noexcept;

// 0-39 for a complete id whose fields are all known, -1 otherwise. Every table
// indexed by slot must check for -1 before using it.
int getGestureSlot (GestureId id) noexcept;

// The complete id of slot 0-39, or 0 for any other slot.
GestureId getGestureIdForSlot (int slot) noexcept;

juce::String getGestureName (GestureId id);
juce::String getDefaultOscPath (GestureId id);

} // namespace vimo
