#pragma once

#include "chordplex/core/BaseTask.h"
#include "chordplex/runtime/MACMutex.h"
#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPNS
{
class Endpoint;
class IAsync;
} // namespace CPNS

namespace CPCHAI
{
class ICHAIClock;
}

namespace CPG
{

class CCPMessage_Generic;
class ITaskManagerHandler;

// The CHAI core's tasks: their list, transaction ids 1..0xFFFF and the pass
// that sends, times out, retries and deletes them. The list is guarded by
// "TaskManagerMtx" (recursive), taken inside the API lock, never around it;
// the walks release it before calling into a task and hold a reference instead.
class CTaskManager
{
public:
    CTaskManager (ITaskManagerHandler& handler, const CPCHAI::ICHAIClock& clock);
    // Deletes what is still listed, telling nobody.
    ~CTaskManager();

    CTaskManager (const CTaskManager&) = delete;
    CTaskManager& operator= (const CTaskManager&) = delete;

    // Any thread; the mutex.
    bool AddTask (CBaseTask* task);
    void AssignTransactionID (CBaseTask* task);
    // CHAI thread, API lock held.
    void ProcessTasks (std::uint32_t nowMs);
    // CHAI thread, API lock held: true when a request task took the reply.
    bool DispatchReply (const CCPMessage_Generic& reply);

    // The found task carries an added reference: ReleaseReference it.
    CBaseTask* FindByTransactionID (std::uint16_t id);
    CBaseTask* FindFirstTaskOfType (std::uint16_t type);
    CBaseTask* FindNextTaskOfType (CBaseTask* task);
    CBaseTask* GetTaskAt (std::uint32_t index);

    // API lock held. The IAsync pointer is compared, never dereferenced.
    bool CancelTask (CBaseTask* task);
    bool CancelAsync (const CPNS::IAsync* async);
    bool IsAsyncPending (const CPNS::IAsync* async);
    bool IsTaskListed (const CBaseTask* task);
    void CancelTasksForDevice (const CPNS::Endpoint& endpoint);
    // Ends every task without notice and deletes it; one that a pass or a reply dispatch under way still
    // holds is deleted by that pass.
    void CancelAllTasks();

    std::uint32_t GetTaskCount();
    std::uint32_t GetMaxTaskCount();
    std::uint16_t PeekNextTransactionID();

    ITaskManagerHandler& GetHandler() const noexcept { return m_Handler; }
    CMACMutex& GetMutex() noexcept { return m_Mutex; }
    std::uint64_t NowMicroseconds() const;

private:
    bool IsIDTaken (std::uint16_t id) const noexcept;
    template <typename Match> bool CancelFirst (Match&& match);

    CPList<CBaseTask> m_Tasks;
    CMACMutex m_Mutex{"TaskManagerMtx"};
    std::uint16_t m_NextID = 1;
    std::uint16_t m_MaxCount = 0;
    ITaskManagerHandler& m_Handler;
    const CPCHAI::ICHAIClock& m_Clock;
};

} // namespace CPG
