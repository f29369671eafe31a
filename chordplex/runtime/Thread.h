#pragma once

#include <atomic>
#include <cstdint>

namespace CPG
{

class CMACEvent;
class CThreadManager;
class IThreadNotificationHandler;

// A worker thread that calls its owner's notification handler once per pass:
// OnProcess when its wake event was signalled, OnIdle after each quiet period.
// The platform part (Do...) comes from the implementation.
class CThread
{
public:
    enum State : int
    {
        kStopped = 0,
        kStopRequested = 1,
        kRunning = 2,
        kSuspended = 3
    };

    static constexpr std::uint32_t kDefaultPeriodMs = 1000;
    static constexpr std::uint32_t kDefaultPriority = 1;

    CThread() = default;
    virtual ~CThread() = default;

    CThread (const CThread&) = delete;
    CThread& operator= (const CThread&) = delete;

    // Owner's thread, before Start; the texts and objects must outlive the thread.
    bool Initialize (IThreadNotificationHandler* handler, const char* name, CThreadManager* manager);
    bool Initialize (IThreadNotificationHandler* handler, std::uint32_t priority, const char* name,
                     CThreadManager* manager);
    bool Initialize (IThreadNotificationHandler* handler, CMACEvent* event, const char* name, CThreadManager* manager);
    bool Initialize (IThreadNotificationHandler* handler, std::uint32_t priority, CMACEvent* event, const char* name,
                     CThreadManager* manager);

    // Owner's thread; must not hold a lock that the worker's notifications take.
    void Start();
    // Any thread but the worker; returns once the worker has ended. Must not hold
    // a lock that the worker's notifications take.
    void Stop();
    // The worker itself; the worker ends after its current pass.
    void StopFromInside();
    // Any thread.
    void Resume();
    void Suspend();
    void SetPriority (std::uint32_t priority);

    // Owner's thread, while stopped.
    void SetPeriod (std::uint32_t periodMs) noexcept { m_PeriodMs.store (periodMs, std::memory_order_relaxed); }

    std::uint32_t GetPeriod() const noexcept { return m_PeriodMs.load (std::memory_order_relaxed); }
    std::uint32_t GetPriority() const noexcept { return m_Priority.load (std::memory_order_relaxed); }
    State GetState() const noexcept { return static_cast<State> (m_State.load (std::memory_order_acquire)); }
    const char* GetName() const noexcept { return m_Name; }
    CMACEvent* GetEvent() const noexcept { return m_Event; }

protected:
    virtual void DoStart() = 0;
    virtual void DoResume() = 0;
    virtual void DoSuspend() = 0;
    virtual void DoStop() = 0;
    virtual void DoStopFromInside() = 0;
    virtual void DoSetPriority() = 0;

    virtual void NotifyStart();
    virtual void NotifyIdle();
    virtual void NotifyProcess();
    virtual void NotifyPreStop();
    virtual void NotifyPostStop();

    // A run has been started whose first notification may not have come yet;
    // a Stop in that window must still end it.
    virtual bool IsRunPending() const noexcept { return false; }

private:
    std::atomic<int> m_State{kStopped};
    IThreadNotificationHandler* m_Handler = nullptr;
    CMACEvent* m_Event = nullptr;
    const char* m_Name = "";
    CThreadManager* m_Manager = nullptr;
    std::atomic<std::uint32_t> m_PeriodMs{kDefaultPeriodMs};
    std::atomic<std::uint32_t> m_Priority{kDefaultPriority};
};

} // namespace CPG
