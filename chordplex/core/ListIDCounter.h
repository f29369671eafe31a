#pragma once

#include <cstdint>

namespace CPCHAI
{

// Numbers one kind of value list: the counter's value unless a list already
// uses it, then on from there, 0xFFFF followed by 1. API lock held.
class CListIDCounter
{
public:
    static constexpr std::uint16_t kNone = 0;

    explicit CListIDCounter (std::uint16_t next = 1) noexcept : m_Next (next == kNone ? 1 : next) {}

    // The id handed out, the counter left one past it; kNone when every id is taken.
    template <typename InUse> std::uint16_t Take (InUse&& inUse)
    {
        for (std::uint32_t tried = 0; tried < 0xFFFF; ++tried)
        {
            const std::uint16_t id = m_Next;
            m_Next = id == 0xFFFF ? 1 : (std::uint16_t) (id + 1);
            if (! inUse (id))
                return id;
        }
        return kNone;
    }
    std::uint16_t GetNext() const noexcept { return m_Next; }

private:
    std::uint16_t m_Next;
};

} // namespace CPCHAI
