/*
 * Pins the numbers behind the runtime's enums, so that a changed value, width or operator fails
 * here. Compile-time checks fix each underlying type, one test compares the ODC codes with literal
 * values, and another takes CombinedEnums through its operators, mixing named bits with plain
 * numbers and bits of a second enum.
 */
#include "chordplex/runtime/Enums.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace CPNS::Enums;

namespace
{

// Each enum is as wide as the word it travels in.
template <typename E, typename T> constexpr bool hasWidth = std::is_same_v<std::underlying_type_t<E>, T>;
static_assert (hasWidth<ODCOperations, std::uint32_t> && hasWidth<InOutCapabilities, std::uint32_t> &&
               hasWidth<DeviceCapabilities, std::uint32_t> && hasWidth<ExtendedDeviceCapabilities, std::uint32_t> &&
               hasWidth<DuplicateModes, std::uint32_t> && hasWidth<RefreshValueAttributes, std::uint16_t> &&
               hasWidth<TransactionModes, std::uint16_t> && hasWidth<PerformanceMessageSources, std::uint16_t> &&
               hasWidth<PerformanceMessageAutomationStates, std::uint16_t> && hasWidth<EventGateModes, std::uint16_t> &&
               hasWidth<EventWaveBoundaries, std::uint16_t>);

using Attributes = CPNS::CombinedEnums<RefreshValueAttributes, unsigned short>;
using PortCapabilities = CPNS::CombinedEnums<InOutCapabilities, unsigned int>;

TEST (Enums, destinationChangeCodesAreTheOnesApplicationsSwitchOn)
{
    const struct
    {
        ODCOperations code;
        std::uint32_t value;
    } codes[] = {{ODC_Added, 0},
                 {ODC_Removed, 1},
                 {ODC_Unreachable, 2},
                 {ODC_ReachableAgain, 3},
                 {ODC_ExpiredAndRemoved, 4},
                 {ODC_NoDestinationLeft, 5},
                 {ODC_ConnectReply, 6},
                 {ODC_RecordingDestination, 0x1000}};
    for (const auto& c : codes)
        EXPECT_EQ ((std::uint32_t)c.code, c.value);
}

TEST (Enums, combinedBitsKeepTheWholeWordThroughEveryOperator)
{
    PortCapabilities caps = IOC_SingleDestination;
    caps |= IOC_Hidden;
    // IOC_SingleDestination brings 0x4000000 and IOC_Hidden 0x10000; with 0x40000 and 0x80000000
    // added the word is 0x84050000. The top bit would be lost by a step that narrowed the word.
    caps = caps | 0x40000 | PortCapabilities (0x80000000u);
    EXPECT_EQ ((unsigned int)caps, 0x84050000u);
    EXPECT_EQ ((unsigned int)(caps & IOC_Hidden), 0x10000u);
    EXPECT_EQ ((unsigned int)(caps & 0xFFFF0000u), 0x84050000u);
    EXPECT_FALSE (caps & IOC_Internal);
    // The cast makes ~ work on the plain word: the mask 0xFFFEFFFF clears bit 16 and keeps the
    // rest, so 0x84050000 becomes 0x84040000.
    caps &= ~(unsigned int)IOC_Hidden;
    EXPECT_EQ (caps, 0x84040000u) << "compares as the plain word";
    EXPECT_EQ ((unsigned int)(caps & DC_HasOutputs), 0x4000000u) << "another enum's bits act as a plain word";

    // A received word with bits that have no name stays as it came.
    const Attributes received = (unsigned short)0xFFFF;
    EXPECT_EQ ((unsigned short)(received & RVA_LearnPick), 0x8000);
    Attributes sent = RVA_AboveMinimum;
    // Named bits and the plain 0x3 join without a cast and give 0x63.
    sent = sent | RVA_BelowMaximum | 0x3;
    EXPECT_EQ ((unsigned short)sent, 0x63);
    EXPECT_EQ ((unsigned short)Attributes(), 0) << "empty by default";
}

} // namespace
