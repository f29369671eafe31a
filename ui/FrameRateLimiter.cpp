/*
 * Spaces render passes by sleeping at the start of a pass for whatever is left of the period; the
 * first pass never waits.
 */
#include "ui/FrameRateLimiter.h"

#include <chrono>

namespace vimo
{

FrameRateLimiter::FrameRateLimiter (Clock c) : clock (std::move (c))
{
    if (! clock)
        clock = []
        {
            return (std::uint64_t)std::chrono::duration_cast<std::chrono::milliseconds> (
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
}

// At 30 fps the period is 33 ms: a pass begun at 1000 and checked at 1010 waits 23 ms.
int FrameRateLimiter::remainingWait (std::uint64_t passStart, std::uint64_t now, int period) noexcept
{
    if (period <= 0)
        return 0;
    const std::uint64_t elapsed = now - passStart;
    return elapsed < (std::uint64_t)period ? (int)((std::uint64_t)period - elapsed) : 0;
}

void FrameRateLimiter::waitForNextPass (bool foreground)
{
    if (started)
    {
        const int wait = remainingWait (lastPassStart, clock(), foreground ? foregroundPeriod : backgroundPeriod);
        if (wait > 0)
            wakeUp.wait ((double)wait);
    }
    started = true;
    // Read again after the wait, so the next period starts here.
    lastPassStart = clock();
}

} // namespace vimo
