/*
 * Checks the helpers that take a gesture id apart and turn it into a slot, a display name, an OSC
 * path or its open or closed counterpart. The lowest four bits of an id hold the hand, the next
 * four the openness and the byte above them the type. One test compares chosen ids, including
 * partial and out-of-range ones, with fixed answers; the other walks the whole table and checks
 * that nothing collides.
 */
#include "engine/GestureId.h"

#include <gtest/gtest.h>

#include <set>

using namespace vimo;

namespace
{
struct IdCase
{
    GestureId id;
    // Right hand adds 20, closed adds 10, and the type counts from 0: 0xA22 gives 20 + 10 + 9 =
    // 39. An id with a missing or unlisted field gets -1.
    int slot;
    // Open turns into closed, and any other openness listed here turns into open. Linking twice
    // therefore returns to the start only for open and closed ids: 0x101 gives 0x111, then 0x121.
    GestureId linked;
    const char* name;
    const char* oscPath;
};

// Complete ids at the corners of the table, plus the partial forms in use.
const IdCase cases[] = {
    {0x111, 0, 0x121, "Left Hand Open : Present", "/left/open/present"},
    {0x121, 10, 0x111, "Left Hand Closed : Present", "/left/closed/present"},
    {0x221, 11, 0x211, "Left Hand Closed : Left & Right Position", "/left/closed/posx"},
    {0x112, 20, 0x122, "Right Hand Open : Present", "/right/open/present"},
    {0x212, 21, 0x222, "Right Hand Open : Left & Right Position", "/right/open/posx"},
    {0xA22, 39, 0xA12, "Right Hand Closed : Yaw Inclination", "/right/closed/yaw"},
    {0x321, 12, 0x311, "Left Hand Closed : Up & Down Position", "/left/closed/posy"},
    {0x100, -1, 0x110, "NoHand OpennessUnknown : Present", ""},
    {0x201, -1, 0x211, "Left Hand OpennessUnknown : Left & Right Position", ""},
    {0x101, -1, 0x111, "Left Hand OpennessUnknown : Present", ""},
    {0x011, -1, 0x021, "Left Hand Open : NoType", ""},
    {0x000, -1, 0x010, "NoHand OpennessUnknown : NoType", ""},
    // Field values outside the tables add no text and never give a slot.
    {0xB13, -1, 0xB23, "Open : ", "/open"},
    {0x131, -1, 0x111, "Left Hand Present", "/left/present"},
    {0x150, -1, 0x110, "NoHand Present", ""},
    {0xFF11, -1, 0xFF21, "Left Hand Open : ", "/left/open"},
};
} // namespace

TEST (GestureId, helpersAgreeWithTheTables)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int)c.id).toStdString());
        EXPECT_EQ (getGestureSlot (c.id), c.slot);
        EXPECT_EQ (getLinkedGesture (c.id), c.linked);
        EXPECT_EQ (getGestureName (c.id), juce::String (c.name));
        EXPECT_EQ (getDefaultOscPath (c.id), juce::String (c.oscPath));
        EXPECT_EQ (getGestureHand (c.id), c.id & 0x0Fu);
        EXPECT_EQ (getGestureOpenness (c.id), c.id & 0xF0u);
        EXPECT_EQ (getGestureType (c.id), c.id & 0xFF00u);
    }
}

TEST (GestureId, allFortyIdsHaveDistinctSlotsNamesAndPaths)
{
    std::set<int> slots;
    std::set<juce::String> names, paths;

    for (GestureId hand : {handLeft, handRight})
        for (GestureId openness : {opennessOpen, opennessClosed})
            for (GestureId kind = gesturePresence; kind <= gestureYaw; kind += 0x100)
            {
                const auto id = hand | openness | kind;
                const auto slot = getGestureSlot (id);
                // Stops the test at once, since the reverse lookup below needs a slot within the
                // table.
                ASSERT_GE (slot, 0);
                ASSERT_LT (slot, numGestureSlots);
                EXPECT_EQ (getGestureIdForSlot (slot), id);
                EXPECT_EQ (getLinkedGesture (getLinkedGesture (id)), id);
                EXPECT_EQ (getLinkedGesture (id) & 0xFFFF0000u, 0u);
                slots.insert (slot);
                names.insert (getGestureName (id));
                paths.insert (getDefaultOscPath (id));
            }

    // Sets drop duplicates, so 40 entries from 40 ids means no two share a slot, name or path.
    EXPECT_EQ (slots.size(), 40u);
    EXPECT_EQ (names.size(), 40u);
    EXPECT_EQ (paths.size(), 40u);
    // Just outside either end of the table the lookup answers with id 0, which has no slot itself.
    EXPECT_EQ (getGestureIdForSlot (-1), 0u);
    EXPECT_EQ (getGestureIdForSlot (40), 0u);
}
