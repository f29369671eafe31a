#pragma once

#include "engine/GestureId.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

namespace vimo
{

class Gesture;
class GestureDisplay;
class GestureProcessor;
class GestureQueueListener;

// Two lists used in turn between the device thread and the "Gesture Handler"
// thread: the device thread fills one while the handler drains the other, and
// they change roles at the end of a frame once the drained one is empty. The
// device thread never waits for the handler.
class GestureQueue
{
public:
    GestureQueue();
    ~GestureQueue();

    // Device thread; takes no lock. The queue owns the gesture from here on
    // (deleted at once when the queue is disabled).
    void push (Gesture* gesture);

    // Device thread, at the end of every frame; takes the swap lock only when
    // the handler has drained its list.
    void frameDone();

    // "Gesture Handler" thread; takes the processing lock, then the processor
    // lock around each gesture.
    void processPending();

    // "Gesture Handler" thread, from inside a processor's processGesture;
    // takes the (re-entrant) processor lock.
    void stopGesture (GestureId id);

    // Message thread; takes the processor lock. Processors stay for the
    // queue's life and are called in the order added.
    void addProcessor (GestureProcessor* processor);

    // Any thread; no lock. Returns the previous listener.
    GestureQueueListener* setListener (GestureQueueListener* listener) noexcept;

    // Message thread; takes the processing lock, so once it returns no
    // delivery uses the previous display.
    void setDisplay (GestureDisplay* display);

    // Message thread; no lock. Nothing is queued or delivered afterwards.
    void disable() noexcept;

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire) != 0; }

private:
    using GestureList = std::vector<Gesture*>;

    std::atomic<int> enabled{1};
    juce::CriticalSection swapLock;
    std::array<GestureList, 2> lists;
    std::size_t drainPosition = 0; // handler thread only: next item of the drained list
    std::atomic<int> consumerDone{0};
    std::atomic<int> fillIndex{0};
    std::atomic<GestureQueueListener*> listener{nullptr};
    std::atomic<GestureDisplay*> display{nullptr};
    std::vector<GestureProcessor*> processors;
    juce::CriticalSection processorLock;
    juce::CriticalSection processingLock;

    JUCE_DECLARE_NON_COPYABLE (GestureQueue)
};

} // namespace vimo
