#pragma once

#include "chordplex/runtime/TimingStatistics.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace CPG
{

// A named recursive mutex; every lock of the stack is one, so a thread may
// re-enter any operation it is already inside.
class CMACMutex
{
public:
    // name: a text the caller keeps alive.
    explicit CMACMutex (const char* name) noexcept;
    // Releases only the levels the destroying thread holds itself.
    ~CMACMutex();

    CMACMutex (const CMACMutex&) = delete;
    CMACMutex& operator= (const CMACMutex&) = delete;

    // Any thread; false (after a console line) when the lock fails.
    bool Lock() noexcept;
    // Owning thread; releases one level.
    void Unlock() noexcept;

    const char* GetName() const noexcept { return m_Name; }
    // Any thread.
    bool IsHeldByCurrentThread() const noexcept;
    CTimingStatistics& GetTimingStatistics() noexcept { return m_Timing; }

private:
    const char* m_Name;
    pthread_mutex_t m_Mutex;
    CTimingStatistics m_Timing;
    std::atomic<pthread_t> m_Owner{};
    std::atomic<bool> m_Owned{false};
    std::uint32_t m_Depth = 0; // only touched by the owner
};

} // namespace CPG
