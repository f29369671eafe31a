/*
 * Builds raw "DISD" byte blocks whose announced size is chosen independently of the data they
 * carry.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace SnapshotTest
{

// A "DISD" block announcing `total` bytes, carrying `data`.
inline std::vector<std::uint8_t> DisdBlock (std::uint32_t total, const std::vector<std::uint8_t>& data = {})
{
    // The size goes in low byte first: 0x0102 becomes 02 01 00 00. It is not compared with
    // data.size(), so a test can announce more than follows.
    std::vector<std::uint8_t> block = {'D',
                                       'I',
                                       'S',
                                       'D',
                                       (std::uint8_t)total,
                                       (std::uint8_t) (total >> 8),
                                       (std::uint8_t) (total >> 16),
                                       (std::uint8_t) (total >> 24)};
    for (std::uint8_t byte : data)
        block.push_back (byte);
    return block;
}

} // namespace SnapshotTest
