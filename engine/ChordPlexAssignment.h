#pragma once

#include <cstdint>

namespace vimo
{

// What the document keeps of the assignment of one gesture's ChordPlex
// controller. A plain value; all zero means "no assignment".
class ChordPlexAssignment
{
public:
    ChordPlexAssignment() = default;
    ChordPlexAssignment (std::uint32_t msgtype, std::uint32_t msgnum, std::uint32_t msgindex,
                         std::uint32_t availablevalues, std::uint32_t valuedown, std::uint32_t valueup) noexcept;

    bool isEmpty() const noexcept;
    bool operator== (const ChordPlexAssignment& other) const noexcept;
    bool operator!= (const ChordPlexAssignment& other) const noexcept { return ! operator== (other); }

    std::uint32_t msgtype = 0;
    std::uint32_t msgnum = 0;
    std::uint32_t msgindex = 0;
    std::uint32_t availablevalues = 0;
    std::uint32_t valuedown = 0;
    std::uint32_t valueup = 0;
};

} // namespace vimo
