/*
 * Dispatches JUCE messages on the calling thread, either for a fixed time or in 5 ms slices with
 * the condition checked between them.
 */
#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

namespace vimo::test
{

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Asked once more, so a condition met during the last slice still counts.
    return done();
}

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

} // namespace vimo::test
