/*
 * Keeps the timers of one CHAI and fires those that are due. A tick returns at once while the
 * earliest known due time lies ahead; otherwise it walks the timers, calls their handlers and
 * works out the next due time. The list holds one reference per timer, given up by a release,
 * while a timer under destruction is merely unlinked.
 */
#include "chordplex/core/TimerList.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/ICHAI_Timer_NotificationHandler.h"
#include "chordplex/core/Timer.h"

#include <vector>

namespace CPCHAI
{

namespace
{
// The longest a walk puts off the next one, even when no timer runs.
constexpr std::uint64_t kQuietListMicroseconds = 100000;
}

CTimerList::~CTimerList()
{
    ReleaseAll();
}

void CTimerList::Add (CTimer* timer) noexcept
{
    m_Timers.PushBack (timer);
}

bool CTimerList::Contains (const CTimer* timer) const noexcept
{
    // Compares addresses without touching the timer asked about.
    for (const CTimer* t = m_Timers.GetFirst(); t != nullptr; t = CPG::CPList<CTimer>::GetNext (t))
        if (t == timer)
            return true;
    return false;
}

CTimer* CTimerList::Find (const CPNS::ITimer* view) const noexcept
{
    // The cast moves the pointer to the timer's ITimer part, the address an application holds.
    for (CTimer* t = m_Timers.GetFirst(); t != nullptr; t = CPG::CPList<CTimer>::GetNext (t))
        if (static_cast<const CPNS::ITimer*> (t) == view)
            return t;
    return nullptr;
}

bool CTimerList::Release (CTimer* timer)
{
    if (timer == nullptr || ! Contains (timer))
        return false;
    // Stopped and unlinked before the reference goes: if that was the last one, the destructor's
    // Forget finds nothing left to remove.
    timer->m_Running = false;
    m_Timers.Remove (timer);
    timer->CCHAIObject::Release();
    return true;
}

void CTimerList::Forget (CTimer* timer) noexcept
{
    if (Contains (timer))
        m_Timers.Remove (timer);
}

void CTimerList::ReleaseAll()
{
    while (CTimer* timer = m_Timers.GetFirst())
        Release (timer);
}

std::uint32_t CTimerList::MillisecondsUntil (std::uint64_t now, std::uint64_t due) noexcept
{
    if (due <= now)
        return 0;
    // Rounded up so that the wait does not end before the due time: 1500 microseconds give 2 ms,
    // not 1.
    const std::uint64_t ms = (due - now + 999) / 1000;
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : (std::uint32_t)ms;
}

std::uint32_t CTimerList::Tick (std::uint64_t now, std::uint64_t synchronizedTime)
{
    // The signed difference keeps the order right even if the clock value wraps.
    if ((std::int64_t) (now - m_NextDue) < 0)
        return MillisecondsUntil (now, m_NextDue);

    m_TickTime = now;
    m_NextDue = now + kQuietListMicroseconds;

    // A handler may release any timer, itself included: walk a copy, each
    // timer held by one reference while it is looked at.
    std::vector<CTimer*> timers;
    timers.reserve (m_Timers.GetCount());
    for (CTimer* t = m_Timers.GetFirst(); t != nullptr; t = CPG::CPList<CTimer>::GetNext (t))
    {
        t->CCHAIObject::Acquire();
        timers.push_back (t);
    }

    for (CTimer* timer : timers)
    {
        // Checked again for each timer, as a handler called earlier in this walk may have stopped
        // or released it.
        if (timer->m_Running && Contains (timer) && (std::int64_t) (m_TickTime - timer->m_Due) >= 0)
        {
            // Cleared before the call, so a handler that starts its one-shot timer again leaves it
            // running.
            if (timer->m_OneShot)
                timer->m_Running = false;
            if (CPNS::ICHAI_Timer_NotificationHandler* handler = timer->m_Handler)
            {
                CPG::CTimingStatistics& record = m_Core.GetCerbere().GetCallbackRecord();
                record.Start();
                handler->OnTimer (&m_Core, timer, synchronizedTime);
                record.Stop();
            }
            // Counted from this tick, not from the old due time: a 10 ms timer due at 10 and fired
            // at 13 is next due at 23. The period is read after the handler, so a restart with
            // another period takes effect.
            timer->m_Due = timer->m_Period + m_TickTime;
        }
        if (timer->m_Running && Contains (timer) && timer->m_Due < m_NextDue)
            m_NextDue = timer->m_Due;
        timer->CCHAIObject::Release();
    }
    return MillisecondsUntil (now, m_NextDue);
}

} // namespace CPCHAI
