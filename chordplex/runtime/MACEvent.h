#pragma once

#include "chordplex/runtime/TimingStatistics.h"

#include <cstdint>
#include <pthread.h>

namespace CPG
{

// Auto-reset event with a timed wait on the monotonic clock. A Signal between
// two waits is kept until the next WaitFor returns.
class CMACEvent
{
public:
    // name: a text the caller keeps alive.
    CMACEvent (bool signalled, const char* name) noexcept;
    ~CMACEvent();

    CMACEvent (const CMACEvent&) = delete;
    CMACEvent& operator= (const CMACEvent&) = delete;

    // Any thread; takes the event's own mutex.
    void Signal() noexcept;
    // The waiting thread; takes the event's own mutex. True when signalled,
    // false after ms milliseconds without a signal; the event is reset either way.
    bool WaitFor (unsigned int ms) noexcept;

    const char* GetName() const noexcept { return m_Name; }
    // Any thread; takes the event's own mutex.
    std::uint64_t GetCount() noexcept;
    // Started by Signal; the owner stops it once it has handled the event.
    CTimingStatistics& GetTimingStatistics() noexcept { return m_Timing; }

private:
    const char* m_Name;
    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Condition;
    std::uint64_t m_Count = 0;
    bool m_Signalled;
    CTimingStatistics m_Timing;
};

} // namespace CPG
