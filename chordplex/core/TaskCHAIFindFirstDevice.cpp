/*
 * Makes an enumeration's first request and starts it on the core's task manager, with the handler
 * given to the task's constructor.
 */
#include "chordplex/core/TaskCHAIFindFirstDevice.h"

#include "chordplex/core/CHAICore.h"

#include <new>

namespace CPCHAI
{

CTaskCHAIFindFirstDevice* CTaskCHAIFindFirstDevice::Create (const CPNS::DeviceID& source, const Filter& filter,
                                                            CDeviceEnumeration::Handler* handler, CCHAICore& core,
                                                            void* userPointer)
{
    // When this allocation fails, nothing has started and the handler is not called.
    auto* task = new (std::nothrow) CTaskCHAIFindFirstDevice (core, handler);
    if (task == nullptr)
        return nullptr;
    task->Start (source, filter, core.GetCHAIGroups(), core.GetTaskManager(), userPointer, task);
    return task;
}

} // namespace CPCHAI
