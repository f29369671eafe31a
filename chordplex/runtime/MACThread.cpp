#include "chordplex/runtime/MACThread.h"

#include "platform/posix/MonotonicClock.h"

#include <cstdio>
#include <cstring>
#include <sched.h>

namespace CPG
{

namespace
{
constexpr std::uint64_t kSlowPassMs = 10;
}

CMACThread::CMACThread() noexcept : m_Mutex ("MACThreadMtx"), m_Sleep (false, "MACThreadSleep") {}

CMACThread::~CMACThread()
{
    Stop();
    JoinFinishedRun();
}

void CMACThread::Dump (const char* text)
{
    std::printf ("Dump: %s\n", text != nullptr ? text : "");
    std::printf ("\tRunning: %d\n", IsRunning() ? 1 : 0);
}

void CMACThread::DoStart()
{
    if (IsWorker())
        return; // a worker cannot restart itself

    if (IsRunning())
        Stop();
    JoinFinishedRun();

    // Set here, not by the worker, so that a Stop right after Start cannot miss it.
    m_StopFlag.store (false, std::memory_order_release);
    m_Worker.store (pthread_t{}, std::memory_order_release);
    m_Running.store (true, std::memory_order_release);
    if (pthread_create (&m_Handle, nullptr, &CMACThread::ThreadEntry, this) != 0)
    {
        m_Running.store (false, std::memory_order_release);
        return;
    }
    m_Joinable = true;
    sched_yield();
}

void CMACThread::DoStop()
{
    if (IsWorker())
    {
        DoStopFromInside();
        return;
    }

    // The flag goes up before the owner unblocks the worker in OnPreStop, so
    // the worker cannot slip into another blocking pass in between.
    m_StopFlag.store (true, std::memory_order_release);
    NotifyPreStop();
    WakeWorker();
    JoinFinishedRun();
    if (m_Running.load (std::memory_order_acquire))
    {
        NotifyPostStop();
        m_Running.store (false, std::memory_order_release);
    }
}

void CMACThread::DoStopFromInside()
{
    m_StopFlag.store (true, std::memory_order_release);
    NotifyPreStop();
}

void* CMACThread::ThreadEntry (void* self)
{
    static_cast<CMACThread*> (self)->Run();
    return nullptr;
}

void CMACThread::Run()
{
    m_Worker.store (pthread_self(), std::memory_order_release);
    // The system keeps 15 characters of a thread's name.
    char name[16] = {};
    std::strncpy (name, GetName(), sizeof name - 1);
    pthread_setname_np (pthread_self(), name);
    NotifyStart();

    while (! m_StopFlag.load (std::memory_order_acquire))
    {
        const std::uint32_t period = GetPeriod();
        bool signalled = false;
        if (CMACEvent* event = GetEvent())
            signalled = event->WaitFor (period);
        else if (period != 0)
            m_Sleep.WaitFor (period);

        if (m_StopFlag.load (std::memory_order_acquire))
            break;

        const std::uint64_t started = vimo::posix::monotonicMilliseconds();
        if (signalled)
            NotifyProcess();
        else
            NotifyIdle();
        const std::uint64_t took = vimo::posix::monotonicMilliseconds() - started;
        if (took > kSlowPassMs)
            std::printf (signalled ? ">>>>>NotifyProcess %s - %llu ms\n" : ">>>>>NotifyIdle %s - %llu ms\n", GetName(),
                         static_cast<unsigned long long> (took));
    }

    // Cleared first: a Stop arriving now must see the run as live and wait
    // for it, not mistake it for a run that has yet to start.
    m_Running.store (false, std::memory_order_release);
    NotifyPostStop();
}

void CMACThread::WakeWorker() noexcept
{
    // Cuts the current wait short; the worker sees the stop flag and leaves
    // without another notification.
    if (CMACEvent* event = GetEvent())
        event->Signal();
    m_Sleep.Signal();
}

bool CMACThread::IsWorker() const noexcept
{
    return m_Running.load (std::memory_order_acquire) &&
           pthread_equal (m_Worker.load (std::memory_order_acquire), pthread_self()) != 0;
}

void CMACThread::JoinFinishedRun()
{
    if (! m_Joinable)
        return;
    if (pthread_equal (m_Worker.load (std::memory_order_acquire), pthread_self()) != 0)
    {
        // Destroyed from its own worker: nobody is left to join it.
        pthread_detach (m_Handle);
    }
    else
    {
        m_StopFlag.store (true, std::memory_order_release);
        WakeWorker();
        pthread_join (m_Handle, nullptr);
    }
    m_Joinable = false;
}

} // namespace CPG
