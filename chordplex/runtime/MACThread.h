#pragma once

#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/MACMutex.h"
#include "chordplex/runtime/Thread.h"

#include <atomic>
#include <pthread.h>

namespace CPG
{

// CThread on POSIX threads. Every run that was started is joined, by Stop,
// by the next Start or by the destructor, also when the worker stopped itself.
class CMACThread : public CThread
{
public:
    CMACThread() noexcept;
    // Any thread but the worker; stops and joins the worker.
    ~CMACThread() override;

    // Any thread; the thread's own recursive mutex.
    bool Lock() noexcept { return m_Mutex.Lock(); }
    void Unlock() noexcept { m_Mutex.Unlock(); }

    bool IsRunning() const noexcept { return m_Running.load (std::memory_order_acquire); }

    // Any thread; prints the text and the running flag to the console.
    virtual void Dump (const char* text);

protected:
    void DoStart() override;
    void DoResume() override {}
    void DoSuspend() override {}
    void DoStop() override;
    void DoStopFromInside() override;
    void DoSetPriority() override {}
    bool IsRunPending() const noexcept override { return IsRunning(); }

private:
    static void* ThreadEntry (void* self);
    void Run();
    void WakeWorker() noexcept;
    bool IsWorker() const noexcept;
    void JoinFinishedRun();

    CMACMutex m_Mutex;
    CMACEvent m_Sleep;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_StopFlag{false};
    pthread_t m_Handle{};
    std::atomic<pthread_t> m_Worker{}; // set by the worker itself
    bool m_Joinable = false;           // touched only by the controlling threads, never the worker
};

} // namespace CPG
