#pragma once

namespace CPG
{

class CCPContainerMessage;

// The task manager's owner (the CHAI core): the way out for every request a
// task sends, and the wake-up of the thread that ticks the tasks.
class ITaskManagerHandler
{
public:
    virtual ~ITaskManagerHandler() = default;
    // CHAI thread or API lock held: true when the port took the container.
    virtual bool OnTaskManagerSend (CCPContainerMessage& container) = 0;
    // Any thread.
    virtual void OnTaskManagerRequestProcessing() = 0;
};

} // namespace CPG
