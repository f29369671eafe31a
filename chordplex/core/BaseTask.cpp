/*
 * Carries one request from Start through its first send and its retries to its end, driven by the
 * ticks it gets in Process. Start stores the arguments and lists the task; Process waits out the
 * first delay, sends, resends on time-out and cancels when no retries are left. Complete, Cancel
 * and Abort end it once, under the task manager's mutex when there is a manager. Deleted tasks
 * pass through one process-wide queue before their memory is freed.
 */
#include "chordplex/core/BaseTask.h"

#include "chordplex/core/ITaskManagerHandler.h"
#include "chordplex/core/TaskManager.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "chordplex/runtime/TrashCanItem.h"

#include <cstdlib>
#include <deque>
#include <mutex>

namespace CPG
{

namespace
{
// Freed task blocks wait here, oldest first, before they go back to the heap.
class HeldBackBlocks
{
public:
    static HeldBackBlocks& Get()
    {
        // Never destroyed: a task may still be deleted while statics are torn down.
        static HeldBackBlocks* blocks = new HeldBackBlocks();
        return *blocks;
    }

    void Add (void* block) noexcept
    {
        void* oldest = nullptr;
        {
            std::lock_guard<std::mutex> lock (m_Mutex);
            try
            {
                // push_back can throw when memory is short; the new block is then freed at once
                // instead of held, since Add must not throw.
                m_Blocks.push_back (block);
            }
            catch (...)
            {
                oldest = block;
            }
            // With 1024 blocks held, the 1025th pushes out the first.
            if (oldest == nullptr && m_Blocks.size() > CBaseTask::kHeldBackBlocks)
            {
                oldest = m_Blocks.front();
                m_Blocks.pop_front();
            }
        }
        // Freed after the mutex is let go; free does nothing with null, which is what it gets
        // while the queue still fills.
        std::free (oldest);
    }

private:
    std::mutex m_Mutex;
    std::deque<void*> m_Blocks;
};
} // namespace

void* CBaseTask::operator new (std::size_t size)
{
    void* block = std::malloc (size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* CBaseTask::operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size);
}

void CBaseTask::operator delete (void* block) noexcept
{
    if (block != nullptr)
        HeldBackBlocks::Get().Add (block);
}

void CBaseTask::operator delete (void* block, const std::nothrow_t&) noexcept
{
    operator delete (block);
}

CBaseTask::CBaseTask (std::uint16_t type, const char* name) noexcept : m_Type (type), m_Name (name) {}

CBaseTask::~CBaseTask()
{
    if (m_Owner != nullptr)
        m_Owner->Release();
}

bool CBaseTask::Start (CTrashCanItem* owner, const CPNS::DeviceID& target, CTaskManager* manager, void* userPointer,
                       std::uint32_t timeoutMs, std::uint32_t retries, CPNS::IAsync* async)
{
    m_ReferenceMs = 0;
    m_LastTickMs = 0;
    m_UserValue = 0;
    m_TransactionID = 0;
    m_Started = m_Done = m_Cancelled = false;
    m_Target = target;
    m_Manager = manager;
    m_UserPointer = userPointer;
    m_TimeoutMs = timeoutMs;
    m_Retries = retries;
    m_Async = async;
    // The new owner is acquired first, so a restart with the same owner does not drop its hold in
    // between.
    if (owner != nullptr)
        owner->Acquire();
    if (m_Owner != nullptr)
        m_Owner->Release();
    m_Owner = owner;
    m_FirstSendDelayMs = kFirstSendDelayMs;
    return manager->AddTask (this);
}

void CBaseTask::SendNow()
{
    m_FirstSendDelayMs = 0;
    if (m_Manager != nullptr)
        m_Manager->GetHandler().OnTaskManagerRequestProcessing();
}

bool CBaseTask::SendContainer (CCPContainerMessage& container)
{
    if (m_Manager != nullptr && m_Manager->GetHandler().OnTaskManagerSend (container))
        return true;
    Cancel();
    return false;
}

// Turns m_StartTime from a stamp into a duration: sent at 1,000,000 and completed at 1,250,000
// leaves 250,000. The m_Done check keeps a second call from subtracting again.
void CBaseTask::Complete()
{
    if (m_Manager == nullptr)
    {
        m_Done = true;
        return;
    }
    CMACMutexLock lock (m_Manager->GetMutex());
    if (m_Done)
        return;
    if (m_Started)
        m_StartTime = m_Manager->NowMicroseconds() - m_StartTime;
    m_Done = true;
}

void CBaseTask::End (bool notify)
{
    if (m_Cancelled)
        return;
    if (m_Manager == nullptr)
    {
        if (! m_Done)
        {
            m_Cancelled = true;
            OnTaskCancel (notify);
            m_Done = true;
        }
        return;
    }
    CMACMutexLock lock (m_Manager->GetMutex());
    if (m_Done)
        return;
    // Set before the callback, so a Cancel made from within OnTaskCancel returns at once. Complete
    // then locks the mutex again, so it must be recursive.
    m_Cancelled = true;
    OnTaskCancel (notify);
    Complete();
}

void CBaseTask::Cancel()
{
    End (true);
}

void CBaseTask::Abort()
{
    End (false);
}

void CBaseTask::OnTaskProcess (std::uint32_t) {}

void CBaseTask::Process (std::uint32_t now)
{
    if (m_Done)
        return;
    m_LastTickMs = now;
    if (m_ReferenceMs == 0)
        m_ReferenceMs = now;

    // A held task does not start here until SendNow sets the delay to 0, so its time-out does not
    // run either.
    if (m_FirstSendDelayMs != kHoldFirstSend)
    {
        bool waiting = false;
        if (m_FirstSendDelayMs != 0)
        {
            // Strictly more: with the reference at 1000, a delay of 50 still waits at 1050 and
            // sends at 1051.
            if ((std::uint32_t) (now - m_ReferenceMs) > m_FirstSendDelayMs)
            {
                m_FirstSendDelayMs = 0;
                m_ReferenceMs = now;
            }
            else
            {
                waiting = true;
            }
        }
        if (! waiting && ! m_Started)
        {
            m_StartTime = m_Manager->NowMicroseconds();
            m_Started = true;
            m_ReferenceMs = now;
            OnTaskSendRequest();
        }
    }

    if (m_Started && ! m_Done && m_TimeoutMs != 0 && (std::uint32_t) (now - m_ReferenceMs) > m_TimeoutMs)
    {
        // A time-out of 1000 with 2 retries waits 1000, then 2000, then 4000 ms before the cancel.
        if (m_Retries > 0)
        {
            m_Manager->AssignTransactionID (this);
            m_ReferenceMs = now;
            m_TimeoutMs *= 2;
            --m_Retries;
            OnTaskSendRequest();
        }
        else
        {
            Cancel();
        }
    }

    if (! m_Done)
        OnTaskProcess (m_Started ? now - m_ReferenceMs : 0);
}

} // namespace CPG
