/*
 * Wraps a recursive pthread mutex and keeps beside it the holding thread and the depth, so that
 * Unlock from a thread that does not hold it does nothing.
 */
#include "chordplex/runtime/MACMutex.h"

#include <cstdio>

namespace CPG
{

CMACMutex::CMACMutex (const char* name) noexcept : m_Name (name != nullptr ? name : "")
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init (&m_Mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

CMACMutex::~CMACMutex()
{
    // Unlocking a mutex another thread holds is undefined; only our own levels go.
    while (IsHeldByCurrentThread())
        Unlock();
    pthread_mutex_destroy (&m_Mutex);
}

bool CMACMutex::Lock() noexcept
{
    const int error = pthread_mutex_lock (&m_Mutex);
    if (error != 0)
    {
        std::printf ("Mutex lock error code: %d\n", error);
        return false;
    }
    // Only the outermost level publishes the owner, id before flag, so a reader that sees the flag
    // also sees the id.
    if (m_Depth++ == 0)
    {
        m_Owner.store (pthread_self(), std::memory_order_relaxed);
        m_Owned.store (true, std::memory_order_release);
    }
    return true;
}

void CMACMutex::Unlock() noexcept
{
    if (! IsHeldByCurrentThread())
        return;
    // Cleared while the mutex is still held; done after the unlock, it could wipe out the flag the
    // next owner has just set.
    if (--m_Depth == 0)
        m_Owned.store (false, std::memory_order_release);
    pthread_mutex_unlock (&m_Mutex);
}

bool CMACMutex::IsHeldByCurrentThread() const noexcept
{
    return m_Owned.load (std::memory_order_acquire) &&
           pthread_equal (m_Owner.load (std::memory_order_relaxed), pthread_self()) != 0;
}

} // namespace CPG
