#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

// Capability and CHAI group masks. Any thread; no locks.

// Bit 31 of a group mask: takes part in every group.
constexpr std::uint32_t kCHAIGroupShared = 0x80000000u;

// The value shares a bit with the include mask (all ones: anything) and none
// with the exclude mask.
bool CapabilitiesMatch (std::uint32_t value, std::uint32_t includeMask, std::uint32_t excludeMask) noexcept;

// Either mask 0 or shared, or a common group bit.
bool CHAIGroupsMatch (std::uint32_t a, std::uint32_t b) noexcept;

// "(S)" for the shared bit, then the group numbers counted from 1: "(S),1,3".
UTF8String CHAIGroupsToText (std::uint32_t mask);

} // namespace CPNS
