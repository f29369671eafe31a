#pragma once

namespace CPG
{

// Implemented by a worker thread's owner. OnPreStop runs on the thread asking
// for the stop (so the owner can unblock its thread); the others on the worker.
class IThreadNotificationHandler
{
public:
    virtual ~IThreadNotificationHandler() = default;

    virtual void OnStart() {}
    virtual void OnIdle() {}
    virtual void OnProcess() {}
    virtual void OnPreStop() {}
    virtual void OnPostStop() {}
};

} // namespace CPG
