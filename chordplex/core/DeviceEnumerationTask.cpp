/*
 * Sorts each enumeration reply into a found device or an end, then completes the task.
 */
#include "chordplex/core/DeviceEnumerationTask.h"

#include "chordplex/runtime/CPMessages_SM_Enumeration.h"

namespace CPG
{

bool CDeviceEnumerationTask::OnTaskReply (const CCPMessage_Generic_Reply_Request& reply)
{
    bool taken = false;
    if (const auto* found = dynamic_cast<const CCPMessage_SM_DeviceEnumerationReply*> (&reply))
    {
        OnDeviceFound (*found);
        taken = true;
    }
    else
    {
        OnEnumerationDone (reply);
        taken = dynamic_cast<const CCPMessage_SM_DeviceEnumerationDoneReply*> (&reply) != nullptr;
    }
    // Runs last on both branches, so the subclass hook has handled the reply before the task
    // completes.
    Complete();
    return taken;
}

} // namespace CPG
