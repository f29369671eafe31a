#pragma once

#include "chordplex/core/CHAIEnumerationTask.h"
#include "chordplex/core/TaskFindFirstDevice.h"

namespace CPCHAI
{

// The first request of an enumeration the application started; a device it
// finds becomes a known remote device. CHAI thread or API lock held.
class CTaskCHAIFindFirstDevice : public CCHAIEnumerationTask<CPG::CTaskFindFirstDevice>
{
public:
    // Started with the core's CHAI groups; null when the task cannot be made.
    static CTaskCHAIFindFirstDevice* Create (const CPNS::DeviceID& source, const Filter& filter,
                                             CDeviceEnumeration::Handler* handler, CCHAICore& core, void* userPointer);

private:
    CTaskCHAIFindFirstDevice (CCHAICore& core, CDeviceEnumeration::Handler* handler) noexcept
        : CCHAIEnumerationTask (core, handler, true)
    {
    }
};

} // namespace CPCHAI
