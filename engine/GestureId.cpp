/*
 * Packs and unpacks gesture ids, and turns them into table slots, display names and OSC paths. The
 * getters mask out one field each, and the other functions build on them. The kinds table supplies
 * the text and the order of the ten kinds, and kindIndex guards access to it by id.
 */
#include "engine/GestureId.h"

namespace vimo
{

namespace
{
struct KindInfo
{
    GestureId kind;
    const char* name;
    const char* oscSegment;
};

// The order must follow the numeric kind values, since kindIndex computes a row instead of
// searching, and slot numbers depend on it too.
constexpr KindInfo kinds[numGestureKinds] = {
    {gesturePresence, "Present", "/present"},
    {gesturePositionX, "Left & Right Position", "/posx"},
    {gesturePositionY, "Up & Down Position", "/posy"},
    {gesturePositionZ, "Back & Forth Position", "/posz"},
    {gestureDistanceX, "Left & Right Distance", "/movx"},
    {gestureDistanceY, "Up & Down Distance", "/movy"},
    {gestureDistanceZ, "Back & Forth Distance", "/movz"},
    {gesturePitch, "Pitch Inclination", "/pitch"},
    {gestureRoll, "Roll Inclination", "/roll"},
    {gestureYaw, "Yaw Inclination", "/yaw"},
};

// Kind values run 0x100..0xA00 in steps of 0x100, so the index is arithmetic,
// but only once the value is known to be in range.
int kindIndex (GestureId kind) noexcept
{
    // The low byte must be zero, otherwise 0x150 would shift down to the same row as 0x100.
    if (kind < gesturePresence || kind > gestureYaw || (kind & 0xFF) != 0)
        return -1;
    // 0x100 gives 0 and 0xA00 gives 9.
    return (int)(kind >> 8) - 1;
}
} // namespace

GestureId getGestureHand (GestureId id) noexcept
{
    return id & 0x0F;
}
GestureId getGestureOpenness (GestureId id) noexcept
{
    return id & 0xF0;
}
GestureId getGestureType (GestureId id) noexcept
{
    return id & 0xFF00;
}

GestureId getLinkedGesture (GestureId id) noexcept
{
    // Swaps the pose and keeps hand and kind, so 0x211 becomes 0x221. An id with any pose other
    // than open, including none, is linked to the open one.
    const GestureId otherPose = getGestureOpenness (id) == opennessOpen ? opennessClosed : opennessOpen;
    return otherPose | getGestureHand (id) | getGestureType (id);
}

int getGestureSlot (GestureId id) noexcept
{
    const auto hand = getGestureHand (id);
    const auto openness = getGestureOpenness (id);
    const auto index = kindIndex (getGestureType (id));

    // Rejects partial ids such as the pose-less 0x101 as well as unknown field values.
    if ((hand != handLeft && hand != handRight) || (openness != opennessOpen && openness != opennessClosed) ||
        index < 0)
        return -1;

    // Right hand adds 20 and closed adds 10, so 0xA22 lands in 20 + 10 + 9 = 39, the last slot.
    return (hand == handRight ? 20 : 0) + (openness == opennessClosed ? 10 : 0) + index;
}

GestureId getGestureIdForSlot (int slot) noexcept
{
    if (slot < 0 || slot >= numGestureSlots)
        return 0;

    const GestureId hand = slot >= 20 ? handRight : handLeft;
    const GestureId openness = (slot % 20) >= 10 ? opennessClosed : opennessOpen;
    // Reverses getGestureSlot: slot 13 is left, closed, row 3, which is 0x421.
    return hand | openness | kinds[slot % 10].kind;
}

juce::String getGestureName (GestureId id)
{
    juce::String name;

    switch (getGestureHand (id))
    {
        case handLeft:
            name << "Left Hand ";
            break;
        case handRight:
            name << "Right Hand ";
            break;
        case 0:
            name << "NoHand ";
            break;
        default:
            break;
    }

    switch (getGestureOpenness (id))
    {
        case opennessOpen:
            name << "Open : ";
            break;
        case opennessClosed:
            name << "Closed : ";
            break;
        case 0:
            name << "OpennessUnknown : ";
            break;
        default:
            break;
    }

    const auto type = getGestureType (id);
    // A nonzero kind outside the table adds no text, so the name then ends after the pose.
    if (type == 0)
        name << "NoType";
    else if (const auto index = kindIndex (type); index >= 0)
        name << kinds[index].name;

    return name;
}

juce::String getDefaultOscPath (GestureId id)
{
    const auto hand = getGestureHand (id);
    const auto openness = getGestureOpenness (id);
    const auto type = getGestureType (id);

    // A path needs all three fields; 0x211 gives /left/open/posx. A field that is nonzero but
    // unknown passes this test and merely leaves its segment out.
    if (hand == 0 || openness == 0 || type == 0)
        return {};

    juce::String path;
    if (hand == handLeft)
        path << "/left";
    else if (hand == handRight)
        path << "/right";

    if (openness == opennessOpen)
        path << "/open";
    else if (openness == opennessClosed)
        path << "/closed";

    if (const auto index = kindIndex (type); index >= 0)
        path << kinds[index].oscSegment;

    return path;
}

} // namespace vimo
