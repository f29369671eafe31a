#pragma once

#include "chordplex/runtime/MACMutex.h"

namespace CPG
{

// Holds a CMACMutex for a scope; unlocks only when the lock was taken.
class CMACMutexLock
{
public:
    explicit CMACMutexLock (CMACMutex& mutex) noexcept : m_Mutex (mutex), m_Locked (mutex.Lock()) {}
    ~CMACMutexLock()
    {
        if (m_Locked)
            m_Mutex.Unlock();
    }
    CMACMutexLock (const CMACMutexLock&) = delete;
    CMACMutexLock& operator= (const CMACMutexLock&) = delete;

private:
    CMACMutex& m_Mutex;
    const bool m_Locked;
};

} // namespace CPG
