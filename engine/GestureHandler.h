#pragma once

#include "engine/GestureQueueListener.h"

#include <juce_core/juce_core.h>

namespace vimo
{

class GestureQueue;

// The "Gesture Handler" thread: wakes when a frame queued gestures, or after
// an idle period, and delivers what the queue holds.
class GestureHandler : public GestureQueueListener, public juce::Thread
{
public:
    static constexpr int defaultIdleWakeMs = 100;
    static constexpr int defaultStopWarningMs = 500;

    // Message thread. Registers as the queue's listener; the thread is not
    // started yet.
    explicit GestureHandler (GestureQueue& queue, int idleWakeMs = defaultIdleWakeMs,
                             int stopWarningMs = defaultStopWarningMs);

    // Message thread; stops the thread like stop().
    ~GestureHandler() override;

    // Device thread; no lock.
    void gesturesQueued() override;

    // Message thread.
    void start();

    // Message thread; must not hold a lock a processor takes. Waits for the
    // thread to finish its pass: a thread that may hold locks is never killed,
    // so after stopWarningMs this reports once and keeps waiting.
    void stop();

private:
    void run() override;

    GestureQueue& queue;
    const int idleWakeMs;
    const int stopWarningMs;

    JUCE_DECLARE_NON_COPYABLE (GestureHandler)
};

} // namespace vimo
