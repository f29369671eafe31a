#pragma once

#include "chordplex/core/SMTask.h"

namespace CPG
{

class CCPMessage_SM_DeviceEnumerationReply;

// What the first and the continuing requests of a device enumeration share:
// a device reply goes to OnDeviceFound and is taken; anything else ends the
// enumeration, taken only when it is the done reply. The task completes
// whatever the reply. CHAI thread or API lock held.
class CDeviceEnumerationTask : public CSMTask
{
public:
    using CSMTask::CSMTask;

    bool OnTaskReply (const CCPMessage_Generic_Reply_Request& reply) override;

protected:
    virtual void OnDeviceFound (const CCPMessage_SM_DeviceEnumerationReply& reply) = 0;
    virtual void OnEnumerationDone (const CCPMessage_Generic_Reply_Request& reply) = 0;
};

} // namespace CPG
