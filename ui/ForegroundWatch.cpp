/*
 * Fills the flag at construction and refreshes it from the timer, so readers have an answer before
 * the first tick.
 */
#include "ui/ForegroundWatch.h"

namespace vimo
{

ForegroundWatch::ForegroundWatch() : foreground (juce::Process::isForegroundProcess())
{
    startTimer (100);
}

ForegroundWatch::~ForegroundWatch()
{
    stopTimer();
}

void ForegroundWatch::timerCallback()
{
    foreground.store (juce::Process::isForegroundProcess(), std::memory_order_relaxed);
}

} // namespace vimo
