#pragma once

#include "chordplex/core/BaseTask.h"

namespace CPG
{

class CCPMessage_Generic_Reply_Request;

// A request to another device whose reply arrives as a service message
// carrying the task's transaction id (task types 0x2000..0x2FFF).
class CSMTask : public CBaseTask
{
public:
    using CBaseTask::CBaseTask;

    // CHAI thread, API lock held, task not done: true when the reply was the
    // kind asked for. The task completes whatever the reply.
    virtual bool OnTaskReply (const CCPMessage_Generic_Reply_Request& reply) = 0;
};

} // namespace CPG
