#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace CPCHAI
{

// Moves the first `keep` items of a stack list into a new zeroed array of
// `count` items; false (items unchanged) when memory is exhausted.
template <typename Item> bool ReallocateItems (std::unique_ptr<Item[]>& items, std::uint16_t keep, std::uint16_t count)
{
    std::unique_ptr<Item[]> fresh (count != 0 ? new (std::nothrow) Item[count]() : nullptr);
    if (fresh == nullptr && count != 0)
        return false;
    for (std::uint16_t i = 0; i < keep && i < count; ++i)
        fresh[i] = items[i];
    items = std::move (fresh);
    return true;
}

// Grows a list's array by `step` items; false when it cannot.
template <typename Item> bool GrowItems (std::unique_ptr<Item[]>& items, std::uint16_t& allocated, std::uint16_t step)
{
    if (allocated > 0xFFFF - step)
        return false;
    const std::uint16_t grown = (std::uint16_t) (allocated + step);
    if (! ReallocateItems (items, allocated, grown))
        return false;
    allocated = grown;
    return true;
}

} // namespace CPCHAI
