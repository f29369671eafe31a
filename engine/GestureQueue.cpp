/*
 * Carries gestures from the device thread to the handler thread through two vectors that trade
 * places. push fills one, and frameDone swaps them if the other has been drained, then wakes the
 * listener. processPending offers each gesture to the processors, then to the display, and deletes
 * it.
 */
#include "engine/GestureQueue.h"

#include "engine/Gesture.h"
#include "engine/GestureProcessor.h"
#include "engine/GestureQueueListener.h"

namespace vimo
{

namespace
{
// Enough for many frames of two hands, so that a busy handler does not make
// the device thread reallocate.
constexpr std::size_t initialListCapacity = 1024;
} // namespace

GestureQueue::GestureQueue()
{
    for (auto& list : lists)
        list.reserve (initialListCapacity);
    processors.reserve (4);
}

GestureQueue::~GestureQueue()
{
    setListener (nullptr);

    for (auto& list : lists)
    {
        for (auto* gesture : list)
            delete gesture; // drained entries are null
        list.clear();
    }
}

void GestureQueue::push (Gesture* gesture)
{
    if (gesture == nullptr)
        return;

    if (! isEnabled())
    {
        delete gesture;
        return;
    }

    lists[(size_t)fillIndex.load (std::memory_order_relaxed)].push_back (gesture);
}

void GestureQueue::frameDone()
{
    if (! isEnabled())
        return;

    // Emptiness is read before the swap, because afterwards fillIndex names the list that was just
    // drained.
    auto* currentListener = listener.load (std::memory_order_acquire);
    const bool queuedSomething =
        currentListener != nullptr && ! lists[(size_t)fillIndex.load (std::memory_order_relaxed)].empty();

    // While the handler is still busy there is no swap, and later frames pile up in the same list.
    if (consumerDone.load (std::memory_order_acquire) == 1)
    {
        const juce::ScopedLock sl (swapLock);
        fillIndex.store (1 - fillIndex.load (std::memory_order_relaxed), std::memory_order_release);
        // Stored after fillIndex, so a handler that sees 0 here also sees the new index and drains
        // the right list.
        consumerDone.store (0, std::memory_order_release);
    }

    if (queuedSomething)
        currentListener->gesturesQueued();
}

void GestureQueue::processPending()
{
    const juce::ScopedLock pl (processingLock);

    // A value of 1 means the drained list is empty and now belongs to the device thread, which may
    // swap it at any moment.
    if (consumerDone.load (std::memory_order_acquire) == 1)
        return;

    auto& list = lists[(size_t)(1 - fillIndex.load (std::memory_order_acquire))];

    while (drainPosition < list.size())
    {
        if (! isEnabled())
            return;

        auto* gesture = list[drainPosition];

        {
            const juce::ScopedLock sl (processorLock);

            // When a processor returns false, drainPosition stays put, so the next pass offers
            // this gesture again starting from the first processor.
            for (auto* processor : processors)
                if (! gesture->process (*processor))
                    return; // this gesture and the rest wait for the next pass
        }

        // Cleared before the delete, so the destructor does not free it again if the pass ends
        // early.
        list[drainPosition++] = nullptr;

        if (auto* currentDisplay = display.load (std::memory_order_acquire))
            gesture->display (*currentDisplay);

        delete gesture;
    }

    // clear() keeps the capacity, so the device thread will not reallocate.
    list.clear();
    drainPosition = 0;
    // Must come last: from here on the device thread may start filling this vector.
    consumerDone.store (1, std::memory_order_release);
}

void GestureQueue::stopGesture (GestureId id)
{
    const juce::ScopedLock sl (processorLock);

    for (auto* processor : processors)
        processor->gestureStopped (id);
}

void GestureQueue::addProcessor (GestureProcessor* processor)
{
    if (processor == nullptr)
        return;

    const juce::ScopedLock sl (processorLock);
    processors.push_back (processor);
}

GestureQueueListener* GestureQueue::setListener (GestureQueueListener* newListener) noexcept
{
    return listener.exchange (newListener, std::memory_order_acq_rel);
}

void GestureQueue::setDisplay (GestureDisplay* newDisplay)
{
    const juce::ScopedLock pl (processingLock);
    display.exchange (newDisplay, std::memory_order_acq_rel);
}

void GestureQueue::disable() noexcept
{
    enabled.store (0, std::memory_order_release);
}

} // namespace vimo
