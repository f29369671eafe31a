#pragma once

#include "chordplex/core/CHAIEnumerationTask.h"
#include "chordplex/core/TaskFindForeignDevice.h"

namespace CPCHAI
{

// An enumeration the application continues from a found device. CHAI thread or API lock held.
class CTaskCHAIFindForeignDevice : public CCHAIEnumerationTask<CPG::CTaskFindForeignDevice>
{
public:
    // forward: the next device after the position, else the previous one; null when the task cannot be made.
    static CTaskCHAIFindForeignDevice* Create (const CPNS::DeviceID& source, bool forward,
                                               const CPG::CDeviceDeclarationData& position,
                                               CDeviceEnumeration::Handler* handler, CCHAICore& core,
                                               void* userPointer);

private:
    CTaskCHAIFindForeignDevice (CCHAICore& core, CDeviceEnumeration::Handler* handler) noexcept
        : CCHAIEnumerationTask (core, handler, false)
    {
    }
};

} // namespace CPCHAI
