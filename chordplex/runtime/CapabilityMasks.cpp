/*
 * Decides by bit tests whether capability or group masks fit together, and prints a group mask as
 * text.
 */
#include "chordplex/runtime/CapabilityMasks.h"

namespace CPNS
{

bool CapabilitiesMatch (std::uint32_t value, std::uint32_t includeMask, std::uint32_t excludeMask) noexcept
{
    // Exclusion wins: value 6 with include 2 and exclude 4 fails. The all-ones test lets even a
    // value of 0 pass, while an include mask of 0 matches nothing.
    return (includeMask == 0xFFFFFFFFu || (value & includeMask) != 0) && (value & excludeMask) == 0;
}

bool CHAIGroupsMatch (std::uint32_t a, std::uint32_t b) noexcept
{
    if (a == 0 || b == 0 || ((a | b) & kCHAIGroupShared) != 0)
        return true;
    return (a & b) != 0;
}

UTF8String CHAIGroupsToText (std::uint32_t mask)
{
    UTF8String text;
    bool first = true;
    if ((mask & kCHAIGroupShared) != 0)
    {
        text += "(S)";
        first = false;
    }
    // Stops before bit 31, the shared bit already printed above.
    for (int bit = 0; bit < 31; ++bit)
    {
        if ((mask & (1u << bit)) == 0)
            continue;
        if (! first)
            text += ",";
        text.AppendDecimal (bit + 1);
        first = false;
    }
    return text;
}

} // namespace CPNS
