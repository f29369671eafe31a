#pragma once

#include <cstdint>

namespace CPCHAI
{

// A step over a device's outputs or inputs. Their numbers are dense from 0 in
// creation order, so a neighbour is one number away; a number with bit 0x8000
// names no port.
class CPortWalk
{
public:
    enum class Step
    {
        first,
        last,
        exact,
        next,
        previous
    };
    static constexpr std::uint16_t kNoNumber = 0x8000;

    // `get` gives the port with a number below `count`; null when the step lands on none.
    template <typename Get>
    static auto Find (Step step, std::uint16_t number, std::uint16_t count, Get&& get) -> decltype (get (0))
    {
        if (count == 0)
            return nullptr;
        switch (step)
        {
            case Step::first:
                return get (0);
            case Step::last:
                return get ((std::uint16_t) (count - 1));
            default:
                break;
        }
        if ((number & kNoNumber) != 0 || number >= count)
            return nullptr;
        if (step == Step::exact)
            return get (number);
        if (step == Step::next)
            return number + 1 < count ? get ((std::uint16_t) (number + 1)) : nullptr;
        return number > 0 ? get ((std::uint16_t) (number - 1)) : nullptr;
    }
};

} // namespace CPCHAI
