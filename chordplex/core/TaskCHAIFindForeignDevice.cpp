/*
 * Makes a request that continues an enumeration from a given device declaration and starts it on
 * the core's task manager, handing direction and position to Start unchanged.
 */
#include "chordplex/core/TaskCHAIFindForeignDevice.h"

#include "chordplex/core/CHAICore.h"

#include <new>

namespace CPCHAI
{

CTaskCHAIFindForeignDevice* CTaskCHAIFindForeignDevice::Create (const CPNS::DeviceID& source, bool forward,
                                                                const CPG::CDeviceDeclarationData& position,
                                                                CDeviceEnumeration::Handler* handler, CCHAICore& core,
                                                                void* userPointer)
{
    auto* task = new (std::nothrow) CTaskCHAIFindForeignDevice (core, handler);
    if (task == nullptr)
        return nullptr;
    // No CHAI groups are passed here, unlike in the first request.
    task->Start (source, forward, position, core.GetTaskManager(), userPointer, task);
    return task;
}

} // namespace CPCHAI
