/*
 * Keeps the run state of a worker thread and passes its notifications to the handler, leaving the
 * platform work to the Do... methods. NotifyStart moves the state to running, Stop or
 * StopFromInside to stop requested, and NotifyPostStop back to stopped. Since several threads may
 * change the state at once, these requests use compare-and-exchange, so a late one cannot
 * overwrite a stop.
 */
#include "chordplex/runtime/Thread.h"

#include "chordplex/runtime/ThreadManager.h"
#include "chordplex/runtime/ThreadNotificationHandler.h"

namespace CPG
{

bool CThread::Initialize (IThreadNotificationHandler* handler, const char* name, CThreadManager* manager)
{
    m_Handler = handler;
    m_Name = name != nullptr ? name : "";
    m_Manager = manager;
    m_State.store (kStopped, std::memory_order_release);
    return true;
}

bool CThread::Initialize (IThreadNotificationHandler* handler, std::uint32_t priority, const char* name,
                          CThreadManager* manager)
{
    m_Priority.store (priority, std::memory_order_relaxed);
    return Initialize (handler, name, manager);
}

bool CThread::Initialize (IThreadNotificationHandler* handler, CMACEvent* event, const char* name,
                          CThreadManager* manager)
{
    m_Event = event;
    return Initialize (handler, name, manager);
}

bool CThread::Initialize (IThreadNotificationHandler* handler, std::uint32_t priority, CMACEvent* event,
                          const char* name, CThreadManager* manager)
{
    m_Priority.store (priority, std::memory_order_relaxed);
    m_Event = event;
    return Initialize (handler, name, manager);
}

void CThread::Start()
{
    DoStart();
}

void CThread::Stop()
{
    // Retried when the worker's start changes the state under us; only an
    // earlier stop request makes this one a no-op.
    int state = m_State.load (std::memory_order_acquire);
    // A failed exchange reloads state and the checks run again. If the worker goes from kStopped
    // to kRunning in between, the second round still turns kRunning into kStopRequested.
    do
    {
        const bool live = state == kRunning || state == kSuspended;
        if (! live && ! (state == kStopped && IsRunPending()))
            return;
    } while (! m_State.compare_exchange_weak (state, kStopRequested, std::memory_order_acq_rel));
    DoStop();
}

void CThread::StopFromInside()
{
    int state = m_State.load (std::memory_order_acquire);
    do
    {
        if (state != kRunning && state != kSuspended)
            return;
    } while (! m_State.compare_exchange_weak (state, kStopRequested, std::memory_order_acq_rel));
    // Reached by the one caller whose exchange succeeded; a repeated request returns above.
    DoStopFromInside();
}

void CThread::Resume()
{
    DoResume();
    // Only kSuspended becomes kRunning, so a resume cannot cancel a stop request.
    int suspended = kSuspended;
    m_State.compare_exchange_strong (suspended, kRunning, std::memory_order_acq_rel);
}

void CThread::Suspend()
{
    DoSuspend();
    int running = kRunning;
    m_State.compare_exchange_strong (running, kSuspended, std::memory_order_acq_rel);
}

void CThread::SetPriority (std::uint32_t priority)
{
    // Stored first, so that DoSetPriority can read the new value through GetPriority.
    m_Priority.store (priority, std::memory_order_relaxed);
    DoSetPriority();
}

void CThread::NotifyStart()
{
    if (m_Manager != nullptr)
        m_Manager->Register (this);
    if (m_Handler != nullptr)
        m_Handler->OnStart();
    // A stop asked for before the first pass stays asked for.
    int stopped = kStopped;
    m_State.compare_exchange_strong (stopped, kRunning, std::memory_order_acq_rel);
}

void CThread::NotifyIdle()
{
    if (m_Handler != nullptr)
        m_Handler->OnIdle();
}

void CThread::NotifyProcess()
{
    if (m_Handler != nullptr)
        m_Handler->OnProcess();
}

void CThread::NotifyPreStop()
{
    if (m_Handler != nullptr)
        m_Handler->OnPreStop();
}

void CThread::NotifyPostStop()
{
    // Makes a second call for the same run harmless: the handler hears OnPostStop once.
    if (m_State.load (std::memory_order_acquire) == kStopped)
        return;
    if (m_Handler != nullptr)
        m_Handler->OnPostStop();
    // Set after the handler's clean-up, during which GetState does not yet report kStopped.
    m_State.store (kStopped, std::memory_order_release);
    if (m_Manager != nullptr)
        m_Manager->Unregister (this);
}

} // namespace CPG
