/*
 * Supplies microseconds from the POSIX platform's monotonic clock through one shared object,
 * constructed on first use.
 */
#include "chordplex/core/MonotonicCHAIClock.h"

#include "platform/posix/MonotonicClock.h"

namespace CPCHAI
{

std::uint64_t CMonotonicCHAIClock::GetMicroseconds() const
{
    return vimo::posix::monotonicMicroseconds();
}

CMonotonicCHAIClock& CMonotonicCHAIClock::Get() noexcept
{
    static CMonotonicCHAIClock clock;
    return clock;
}

} // namespace CPCHAI
