#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace vimo
{

// The live view's frame-rate limits: a minimum time from the start of one
// render pass to the start of the next, one for while the application is in
// the foreground and one for while it is not. The framework's render loop
// swaps buffers after each pass, so the wait comes at the start of a pass: a
// finished frame is shown at once and the next one waits its turn.
class FrameRateLimiter
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<std::uint64_t()>;

    // The default clock is the monotonic system clock.
    explicit FrameRateLimiter (Clock clock = {});

    // Any thread; plain stores, taking effect at the next pass. fps <= 0: no limit.
    void setMaximumFrameRate (int fps) noexcept { foregroundPeriod = periodForRate (fps); }
    void setMaximumBackgroundFrameRate (int fps) noexcept { backgroundPeriod = periodForRate (fps); }
    int getForegroundPeriod() const noexcept { return foregroundPeriod; }
    int getBackgroundPeriod() const noexcept { return backgroundPeriod; }

    // Render thread, at the start of each pass. Waits until the period for
    // this pass has passed since the previous pass began (or until woken).
    void waitForNextPass (bool foreground);

    // Any thread. Ends a wait now in progress, or the next one.
    void wake() noexcept { wakeUp.signal(); }

    // 1000 / fps (integer division), or 0 for no limit.
    static int periodForRate (int fps) noexcept { return fps > 0 ? 1000 / fps : 0; }

    // How long a pass that began at passStart must still wait at `now`. The
    // elapsed time is compared unsigned, so a clock that went back counts as
    // a very long pass and waits nothing.
    static int remainingWait (std::uint64_t passStart, std::uint64_t now, int period) noexcept;

private:
    Clock clock;
    std::atomic<int> foregroundPeriod{0};
    std::atomic<int> backgroundPeriod{0};
    juce::WaitableEvent wakeUp;
    std::uint64_t lastPassStart = 0; // render thread only
    bool started = false;            // render thread only
};

} // namespace vimo
