#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace vimo
{

// Whether this process is the foreground application, for threads that may
// not ask the window system themselves: the message thread looks every
// 100 ms and keeps the answer in an atomic flag.
class ForegroundWatch : private juce::Timer
{
public:
    // Message thread.
    ForegroundWatch();
    ~ForegroundWatch() override;

    // Any thread; no lock.
    bool isForeground() const noexcept { return foreground.load (std::memory_order_relaxed); }

private:
    void timerCallback() override;

    std::atomic<bool> foreground;
};

} // namespace vimo
