/*
 * Reads the system's monotonic clock once per call; the coarser units are rounded down, so 1999
 * nanoseconds count as 1 microsecond.
 */
#include "platform/posix/MonotonicClock.h"

#include <time.h>

namespace vimo::posix
{

std::uint64_t monotonicNanoseconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t> (now.tv_sec) * 1000000000u + static_cast<std::uint64_t> (now.tv_nsec);
}

std::uint64_t monotonicMicroseconds() noexcept
{
    return monotonicNanoseconds() / 1000u;
}

std::uint64_t monotonicMilliseconds() noexcept
{
    return monotonicNanoseconds() / 1000000u;
}

} // namespace vimo::posix
