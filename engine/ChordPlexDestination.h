#pragma once

#include <cstdint>

namespace vimo
{

// What the document keeps of the destination of one gesture's ChordPlex
// output. A plain value; all zero means "no destination".
class ChordPlexDestination
{
public:
    ChordPlexDestination() = default;
    ChordPlexDestination (std::uint32_t brandid, std::uint32_t modelid, std::uint32_t dupnumber, std::uint32_t moduleid,
                          std::uint32_t inoutid) noexcept;

    bool isEmpty() const noexcept;
    bool operator== (const ChordPlexDestination& other) const noexcept;
    bool operator!= (const ChordPlexDestination& other) const noexcept { return ! operator== (other); }

    std::uint32_t brandid = 0;
    std::uint32_t modelid = 0;
    std::uint32_t dupnumber = 0;
    std::uint32_t moduleid = 0;
    std::uint32_t inoutid = 0;
};

} // namespace vimo
