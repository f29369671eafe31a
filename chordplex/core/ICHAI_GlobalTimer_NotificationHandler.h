#pragma once

#include <cstdint>

namespace CPNS
{

class ICHAI;

// Phase edges of the network's synchronized clock. CHAI thread, API lock held.
class ICHAI_GlobalTimer_NotificationHandler
{
public:
    // Bits: 0x01 every 250 ms, 0x02 every 500 ms, 0x04 every second, 0x08 and
    // 0x10 the quarter of a 20 s window; 0x2000 a whole second, 0x4000 a half.
    enum : std::uint16_t
    {
        kQuarterSecond = 0x0001,
        kHalfSecond = 0x0002,
        kSecond = 0x0004,
        kWindowQuarterLow = 0x0008,
        kWindowQuarterHigh = 0x0010,
        kWholeSecondEdge = 0x2000,
        kHalfSecondEdge = 0x4000
    };

    virtual void OnGlobalTimer (ICHAI* chai, std::uint64_t synchronizedTime, std::uint16_t changedBits) = 0;

    virtual ~ICHAI_GlobalTimer_NotificationHandler() = default;
};

} // namespace CPNS
