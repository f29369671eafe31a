#pragma once

#include <array>
#include <cstdint>

namespace CPG
{

// The eight u32 that describe a device wherever a declaration travels, in wire order.
using CDeclarationWords = std::array<std::uint32_t, 8>;

namespace DeclarationWord
{
enum : std::size_t
{
    extendedDeviceCapabilities,
    ownDeviceCapabilities,
    ownInputCapabilities,
    ownOutputCapabilities,
    deviceCapabilities,
    inputCapabilities,
    outputCapabilities,
    chaiGroups
};
} // namespace DeclarationWord

} // namespace CPG
