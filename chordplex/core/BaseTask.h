#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/PList.h"
#include "chordplex/runtime/UTF8String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace CPNS
{
class IAsync;
}

namespace CPG
{

class CCPContainerMessage;
class CTaskManager;
class CTrashCanItem;
class ITaskManagerHandler;

// One exchange with another device over time: a request sent and retried
// until its reply, time-out or cancel, or a request served until answered.
// Ticked by the task manager on the CHAI thread under the API lock; Cancel,
// Abort and Complete take the task manager's mutex themselves.
class CBaseTask : public CPListLinks<CBaseTask>
{
public:
    static constexpr std::uint16_t kFirstSendDelayMs = 50;
    static constexpr std::uint16_t kHoldFirstSend = 0xFFFF;

    explicit CBaseTask (std::uint16_t type, const char* name) noexcept;
    virtual ~CBaseTask();

    CBaseTask (const CBaseTask&) = delete;
    CBaseTask& operator= (const CBaseTask&) = delete;

    // A finished task's storage is held back for a while before it is freed,
    // so a stale IAsync pointer kept by an application cannot come back as
    // the address of a newer task and cancel it.
    static void* operator new (std::size_t size);
    static void* operator new (std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete (void* block) noexcept;
    static void operator delete (void* block, const std::nothrow_t&) noexcept;
    static constexpr std::size_t kHeldBackBlocks = 1024;

    // Stores the arguments, acquires the owner and lists the task, which
    // takes its transaction id. Always true.
    bool Start (CTrashCanItem* owner, const CPNS::DeviceID& target, CTaskManager* manager, void* userPointer,
                std::uint32_t timeoutMs, std::uint32_t retries, CPNS::IAsync* async);
    // The request leaves on the next pass.
    void SendNow();
    // False when the port refused it; the task is then cancelled with notice.
    bool SendContainer (CCPContainerMessage& container);
    void Complete();
    // With notice to the caller; nothing once done or cancelled.
    void Cancel();
    // Without notice.
    void Abort();
    void RestartTimeout() noexcept { m_ReferenceMs = m_LastTickMs; }

    void AddReference() noexcept { m_References.fetch_add (1); }
    void ReleaseReference() noexcept { m_References.fetch_sub (1); }
    std::int32_t GetReferenceCount() const noexcept { return m_References.load(); }

    // The task manager's pass; nothing once done.
    void Process (std::uint32_t nowMs);

    std::uint16_t GetType() const noexcept { return m_Type; }
    std::uint16_t GetTransactionID() const noexcept { return m_TransactionID; }
    void SetTransactionID (std::uint16_t id) noexcept { m_TransactionID = id; }
    const char* GetName() const noexcept { return m_Name; }
    CPNS::IAsync* GetAsync() const noexcept { return m_Async; }
    const CPNS::DeviceID& GetTarget() const noexcept { return m_Target; }
    std::uint32_t GetUserValue() const noexcept { return m_UserValue; }
    void SetUserValue (std::uint32_t value) noexcept { m_UserValue = value; }
    void* GetTaskUserPointer() const noexcept { return m_UserPointer; }
    CTaskManager* GetTaskManager() const noexcept { return m_Manager; }
    CTrashCanItem* GetOwner() const noexcept { return m_Owner; }
    std::uint32_t GetTimeoutMs() const noexcept { return m_TimeoutMs; }
    std::uint32_t GetRetriesLeft() const noexcept { return m_Retries; }
    bool IsStarted() const noexcept { return m_Started; }
    bool IsDone() const noexcept { return m_Done; }
    bool IsCancelled() const noexcept { return m_Cancelled; }
    // Microseconds of the first send until Complete; before that, the first send's time.
    std::uint64_t GetStartTime() const noexcept { return m_StartTime; }

protected:
    virtual void OnTaskProcess (std::uint32_t elapsedMs);
    virtual void OnTaskSendRequest() = 0;
    // notify: tell the caller's handler that the request failed; then forget it.
    virtual void OnTaskCancel (bool notify) = 0;

public:
    // Appended to the "is running for" warning.
    virtual CPNS::UTF8String GetDescription() const { return {}; }

private:
    void End (bool notify);

    std::uint32_t m_ReferenceMs = 0;
    std::uint32_t m_TimeoutMs = 0;
    std::uint32_t m_Retries = 0;
    std::atomic<std::int32_t> m_References{0};
    std::uint16_t m_TransactionID = 0;
    const std::uint16_t m_Type;
    std::uint32_t m_LastTickMs = 0;
    std::uint32_t m_UserValue = 0;
    CPNS::IAsync* m_Async = nullptr;
    CTaskManager* m_Manager = nullptr;
    CTrashCanItem* m_Owner = nullptr;
    const char* const m_Name;
    CPNS::DeviceID m_Target;
    bool m_Started = false;
    bool m_Done = false;
    bool m_Cancelled = false;
    std::uint16_t m_FirstSendDelayMs = kFirstSendDelayMs;
    void* m_UserPointer = nullptr;
    std::uint64_t m_StartTime = 0;
};

} // namespace CPG
