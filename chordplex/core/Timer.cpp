/*
 * Starts and stops a timer by setting its state under the CHAI lock; firing is left to the timer
 * list's tick. Both ways of starting convert their argument to microseconds and meet in one
 * private method, which also makes the list and the scheduler look again.
 */
#include "chordplex/core/Timer.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/TimerList.h"

namespace CPCHAI
{

namespace
{
constexpr std::uint64_t kMicrosecondsPerMinute = 60000000;
}

CTimer::CTimer (CCHAICore* core, CTimerList* list, CPNS::ICHAI_Timer_NotificationHandler* handler)
    : CCHAIObject (kObjectType, core, 0, this), m_List (list), m_Handler (handler)
{
}

CTimer::~CTimer()
{
    if (m_List != nullptr)
        m_List->Forget (this);
}

void CTimer::StartTimer (std::uint32_t milliseconds, bool oneShot)
{
    // Widened before the multiplication: in 32 bits, anything above 4294967 ms would wrap.
    Start ((std::uint64_t)milliseconds * 1000, oneShot);
}

bool CTimer::StartTimerBPM (std::uint32_t beatsPerMinute, bool oneShot)
{
    // No tempo has no period.
    if (beatsPerMinute == 0)
        return false;
    // Whole microseconds, the fraction dropped: 120 beats give 500000, 7 beats give 8571428.
    Start (kMicrosecondsPerMinute / beatsPerMinute, oneShot);
    return true;
}

void CTimer::Start (std::uint64_t periodMicroseconds, bool oneShot)
{
    LockCHAI();
    CCHAICore* core = GetCore();
    const std::uint64_t now = core->GetLocalTime();
    m_Period = periodMicroseconds;
    m_OneShot = oneShot;
    m_Running = true;
    m_Due = now + periodMicroseconds;
    // Without this, Tick would return early until its old next due time and miss a shorter timer.
    m_List->LookAtListFrom (now);
    // Else a short timer would wait for the scheduler's next run, up to 50 ms away.
    core->RunSchedulerSoon();
    UnlockCHAI();
    // Woken after the unlock, so the worker does not wake just to wait for this lock.
    core->WakeWorker();
}

void CTimer::StopTimer()
{
    LockCHAI();
    m_Running = false;
    UnlockCHAI();
}

bool CTimer::IsRunning()
{
    LockCHAI();
    const bool running = m_Running;
    UnlockCHAI();
    return running;
}

} // namespace CPCHAI
