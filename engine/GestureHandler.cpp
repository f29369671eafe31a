#include "engine/GestureHandler.h"

#include "engine/GestureQueue.h"

namespace vimo
{

GestureHandler::GestureHandler (GestureQueue& queueToDrain, int idleWakeMsToUse, int stopWarningMsToUse)
    : juce::Thread ("Gesture Handler"), queue (queueToDrain), idleWakeMs (juce::jmax (1, idleWakeMsToUse)),
      stopWarningMs (juce::jmax (0, stopWarningMsToUse))
{
    queue.setListener (this);
}

GestureHandler::~GestureHandler()
{
    stop();

    // Only unhook if still ours: the queue may have been given another listener.
    auto* previous = queue.setListener (nullptr);
    if (previous != this)
        queue.setListener (previous);
}

void GestureHandler::gesturesQueued()
{
    notify();
}

void GestureHandler::start()
{
    startThread();
}

void GestureHandler::stop()
{
    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    notify();

    if (! waitForThreadToExit (stopWarningMs))
    {
        juce::Logger::writeToLog ("Gesture Handler: still delivering after " + juce::String (stopWarningMs) +
                                  " ms; waiting for it to finish");
        waitForThreadToExit (-1);
    }
}

void GestureHandler::run()
{
    while (! threadShouldExit())
    {
        // A pass after the wake-up that asked us to exit still delivers what
        // was handed over; the application disables the queue before stopping.
        wait (idleWakeMs);
        queue.processPending();
    }
}

} // namespace vimo
