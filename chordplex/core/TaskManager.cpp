/*
 * Keeps the list of tasks and moves them along. AddTask lists a task and gives it an id,
 * ProcessTasks runs each one in turn and deletes the finished, and DispatchReply matches a reply
 * to its task by that id. The cancel calls search the list and end what they find. Listing adds no
 * reference, so a count of zero means that no walk or caller holds the task; code that works on a
 * task outside the mutex first takes a reference under it.
 */
#include "chordplex/core/TaskManager.h"

#include "chordplex/core/ICHAIClock.h"
#include "chordplex/core/SMTask.h"
#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/MACMutexLock.h"

namespace CPG
{

namespace
{
bool IsRequestTaskType (std::uint16_t type) noexcept
{
    return type >= 0x2000 && type <= 0x2FFF;
}
} // namespace

CTaskManager::CTaskManager (ITaskManagerHandler& handler, const CPCHAI::ICHAIClock& clock)
    : m_Handler (handler), m_Clock (clock)
{
}

CTaskManager::~CTaskManager()
{
    CancelAllTasks();
}

std::uint64_t CTaskManager::NowMicroseconds() const
{
    return m_Clock.GetMicroseconds();
}

bool CTaskManager::AddTask (CBaseTask* task)
{
    CMACMutexLock lock (m_Mutex);
    m_Tasks.PushBack (task);
    // Takes the mutex a second time, which works because it is recursive.
    AssignTransactionID (task);
    // The record stops at 0xFFFF: 70000 listed tasks are noted as 65535.
    if (m_Tasks.GetCount() > m_MaxCount)
        m_MaxCount = (std::uint16_t) (m_Tasks.GetCount() > 0xFFFF ? 0xFFFF : m_Tasks.GetCount());
    return true;
}

bool CTaskManager::IsIDTaken (std::uint16_t id) const noexcept
{
    for (const CBaseTask* t = m_Tasks.GetFirst(); t != nullptr; t = CPList<CBaseTask>::GetNext (t))
        if (t->GetTransactionID() == id)
            return true;
    return false;
}

void CTaskManager::AssignTransactionID (CBaseTask* task)
{
    CMACMutexLock lock (m_Mutex);
    // The task's own id counts as held too, so a resend never goes out with the id of the send before it.
    // At most 0xFFFF tasks can hold ids; past that an id is shared rather than the loop never ending.
    for (std::uint32_t tries = 0; tries < 0xFFFF; ++tries)
    {
        // Id 0 is never given out. If 0xFFFF is taken, the increment wraps to 0 and this turns it
        // into 1, so 0xFFFF tries cover each id once.
        if (m_NextID == 0)
            m_NextID = 1;
        if (! IsIDTaken (m_NextID))
            break;
        ++m_NextID;
    }
    // The loop's last increment may have wrapped as well, as when it began at 1 and found all ids
    // taken.
    if (m_NextID == 0)
        m_NextID = 1;
    task->SetTransactionID (m_NextID);
    ++m_NextID;
    if (m_NextID == 0)
        m_NextID = 1;
}

std::uint16_t CTaskManager::PeekNextTransactionID()
{
    CMACMutexLock lock (m_Mutex);
    return m_NextID;
}

void CTaskManager::ProcessTasks (std::uint32_t nowMs)
{
    m_Mutex.Lock();
    CBaseTask* task = m_Tasks.GetFirst();
    if (task != nullptr)
        task->AddReference();
    while (task != nullptr)
    {
        // The next task is referenced before the mutex is let go, so a CancelAllTasks called from
        // inside Process leaves it listed and the walk can go on from it.
        CBaseTask* next = CPList<CBaseTask>::GetNext (task);
        if (next != nullptr)
            next->AddReference();
        m_Mutex.Unlock();

        if (! task->IsDone())
        {
            // Runs without the mutex. A task that finishes here is not deleted in this pass.
            task->Process (nowMs);
            task->ReleaseReference();
        }
        else if (task->GetReferenceCount() == 1)
        {
            CMACMutexLock lock (m_Mutex);
            m_Tasks.Remove (task);
            delete task;
        }
        else
        {
            task->ReleaseReference();
        }

        m_Mutex.Lock();
        task = next;
    }
    m_Mutex.Unlock();
}

bool CTaskManager::DispatchReply (const CCPMessage_Generic& reply)
{
    const auto* withId = dynamic_cast<const CCPMessage_Generic_Reply_Request*> (&reply);
    if (withId == nullptr)
        return false;
    CBaseTask* task = FindByTransactionID (withId->GetTransactionId());
    if (task == nullptr)
        return false;
    bool taken = false;
    // Types outside 0x2000 to 0x2FFF are refused even when the id matches.
    if (IsRequestTaskType (task->GetType()))
        if (auto* request = dynamic_cast<CSMTask*> (task))
            taken = request->OnTaskReply (*withId);
    task->ReleaseReference();
    return taken;
}

CBaseTask* CTaskManager::FindByTransactionID (std::uint16_t id)
{
    CMACMutexLock lock (m_Mutex);
    for (CBaseTask* t = m_Tasks.GetFirst(); t != nullptr; t = CPList<CBaseTask>::GetNext (t))
    {
        if (t->GetTransactionID() != id)
            continue;
        // A done task keeps its id while listed, so a late reply may land here; it is treated as
        // having no task.
        if (t->IsDone())
            return nullptr;
        t->AddReference();
        return t;
    }
    return nullptr;
}

CBaseTask* CTaskManager::FindFirstTaskOfType (std::uint16_t type)
{
    CMACMutexLock lock (m_Mutex);
    for (CBaseTask* t = m_Tasks.GetFirst(); t != nullptr; t = CPList<CBaseTask>::GetNext (t))
        if (t->GetType() == type && ! t->IsDone())
        {
            t->AddReference();
            return t;
        }
    return nullptr;
}

CBaseTask* CTaskManager::FindNextTaskOfType (CBaseTask* task)
{
    CMACMutexLock lock (m_Mutex);
    // The list is searched by address before the link is followed, since a removed task has no
    // place to go on from. The reference to the given task remains the caller's to release.
    if (task == nullptr || ! IsTaskListed (task))
        return nullptr;
    for (CBaseTask* t = CPList<CBaseTask>::GetNext (task); t != nullptr; t = CPList<CBaseTask>::GetNext (t))
        if (t->GetType() == task->GetType() && ! t->IsDone())
        {
            t->AddReference();
            return t;
        }
    return nullptr;
}

CBaseTask* CTaskManager::GetTaskAt (std::uint32_t index)
{
    CMACMutexLock lock (m_Mutex);
    std::uint32_t i = 0;
    for (CBaseTask* t = m_Tasks.GetFirst(); t != nullptr; t = CPList<CBaseTask>::GetNext (t), ++i)
        if (i == index)
        {
            t->AddReference();
            return t;
        }
    return nullptr;
}

// Shared by the cancel calls. The match runs under the mutex, while Cancel runs after its release
// with the task kept by the added reference, because a cancel notice may call back into the
// manager.
template <typename Match> bool CTaskManager::CancelFirst (Match&& match)
{
    CBaseTask* found = nullptr;
    {
        CMACMutexLock lock (m_Mutex);
        for (CBaseTask* t = m_Tasks.GetFirst(); t != nullptr && found == nullptr; t = CPList<CBaseTask>::GetNext (t))
            if (match (t))
                found = t;
        if (found == nullptr)
            return false;
        found->AddReference();
    }
    found->Cancel();
    found->ReleaseReference();
    return true;
}

bool CTaskManager::CancelTask (CBaseTask* task)
{
    return task != nullptr && CancelFirst ([task] (const CBaseTask* t) { return t == task; });
}

bool CTaskManager::CancelAsync (const CPNS::IAsync* async)
{
    // A done task no longer answers for its handle: only a live request is cancelled.
    return async != nullptr &&
           CancelFirst ([async] (const CBaseTask* t) { return t->GetAsync() == async && ! t->IsDone(); });
}

bool CTaskManager::IsAsyncPending (const CPNS::IAsync* async)
{
    CMACMutexLock lock (m_Mutex);
    if (async == nullptr)
        return false;
    for (const CBaseTask* t = m_Tasks.GetFirst(); t != nullptr; t = CPList<CBaseTask>::GetNext (t))
        if (t->GetAsync() == async)
            return true;
    return false;
}

bool CTaskManager::IsTaskListed (const CBaseTask* task)
{
    CMACMutexLock lock (m_Mutex);
    for (const CBaseTask* t = m_Tasks.GetFirst(); t != nullptr; t = CPList<CBaseTask>::GetNext (t))
        if (t == task)
            return true;
    return false;
}

void CTaskManager::CancelTasksForDevice (const CPNS::Endpoint& endpoint)
{
    const CPNS::DeviceID device = endpoint.deviceID;
    // One at a time: a cancel notice may start or end other tasks.
    for (;;)
    {
        // Each round searches from the head again, as the list may have changed. Tasks with the
        // null target, such as the enumeration requests, are left running.
        const bool cancelled =
            CancelFirst ([&device] (const CBaseTask* t)
                         { return ! t->IsDone() && ! t->GetTarget().IsNull() && t->GetTarget().IsSameRoot (device); });
        if (! cancelled)
            return;
    }
}

void CTaskManager::CancelAllTasks()
{
    for (;;)
    {
        CBaseTask* task = nullptr;
        {
            CMACMutexLock lock (m_Mutex);
            // A task being cancelled right now (its notice called this) finishes by itself.
            for (CBaseTask* t = m_Tasks.GetFirst(); t != nullptr && task == nullptr; t = CPList<CBaseTask>::GetNext (t))
                if (! t->IsDone() && ! t->IsCancelled())
                    task = t;
            if (task == nullptr)
                break;
            task->AddReference();
        }
        task->Abort();
        task->ReleaseReference();
    }
    // A task still held by a pass or a reply dispatch under way (a handler that disconnects from its
    // notice) is left listed, done, for that holder's pass to delete.
    CMACMutexLock lock (m_Mutex);
    for (CBaseTask* task = m_Tasks.GetFirst(); task != nullptr;)
    {
        // Read first, because after the delete the task can no longer be asked for its successor.
        CBaseTask* next = CPList<CBaseTask>::GetNext (task);
        if (task->GetReferenceCount() == 0)
        {
            m_Tasks.Remove (task);
            delete task;
        }
        task = next;
    }
}

std::uint32_t CTaskManager::GetTaskCount()
{
    CMACMutexLock lock (m_Mutex);
    return m_Tasks.GetCount();
}

std::uint32_t CTaskManager::GetMaxTaskCount()
{
    CMACMutexLock lock (m_Mutex);
    return m_MaxCount;
}

} // namespace CPG
