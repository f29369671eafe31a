/*
 * Builds an auto-reset event from a mutex, a condition variable, a flag and a counter. Signal sets
 * the flag and raises the counter; WaitFor returns on either and clears the flag. Several signals
 * before a wait merge into one wake-up, though the counter keeps them all.
 */
#include "chordplex/runtime/MACEvent.h"

#include <cerrno>
#include <time.h>

namespace CPG
{

CMACEvent::CMACEvent (bool signalled, const char* name) noexcept
    : m_Name (name != nullptr ? name : ""), m_Signalled (signalled)
{
    pthread_mutex_init (&m_Mutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init (&attributes);
    // Must match the clock read in WaitFor, whose deadline is an absolute time on it.
    pthread_condattr_setclock (&attributes, CLOCK_MONOTONIC);
    pthread_cond_init (&m_Condition, &attributes);
    pthread_condattr_destroy (&attributes);
}

CMACEvent::~CMACEvent()
{
    pthread_cond_destroy (&m_Condition);
    pthread_mutex_destroy (&m_Mutex);
}

void CMACEvent::Signal() noexcept
{
    m_Timing.Start();
    pthread_mutex_lock (&m_Mutex);
    m_Signalled = true;
    ++m_Count;
    pthread_cond_broadcast (&m_Condition);
    pthread_mutex_unlock (&m_Mutex);
}

bool CMACEvent::WaitFor (unsigned int ms) noexcept
{
    timespec deadline{};
    clock_gettime (CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t> (ms / 1000u);
    deadline.tv_nsec += static_cast<long> (ms % 1000u) * 1000000L;
    // One carry is enough, as both parts are below a second: 1500 ms from 10.7 s gives 11 s + 1.2
    // s, stored as 12.2 s.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }

    pthread_mutex_lock (&m_Mutex);
    const std::uint64_t countAtStart = m_Count;
    bool signalled = false;
    for (;;)
    {
        // The counter serves threads waiting together: the first to wake clears the flag, and the
        // others still see that the count moved.
        if (m_Signalled || m_Count != countAtStart)
        {
            signalled = true;
            break;
        }
        if (pthread_cond_timedwait (&m_Condition, &m_Mutex, &deadline) == ETIMEDOUT)
        {
            // A Signal racing the time-out still counts.
            signalled = m_Signalled || m_Count != countAtStart;
            break;
        }
    }
    m_Signalled = false;
    pthread_mutex_unlock (&m_Mutex);
    return signalled;
}

std::uint64_t CMACEvent::GetCount() noexcept
{
    pthread_mutex_lock (&m_Mutex);
    const std::uint64_t count = m_Count;
    pthread_mutex_unlock (&m_Mutex);
    return count;
}

} // namespace CPG
