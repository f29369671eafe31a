#pragma once

#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPNS
{
class ITimer;
}

namespace CPCHAI
{

class CCHAICore;
class CTimer;

// A CHAI's timers; every scheduler run ticks it. All of it runs under the
// CHAI's API lock.
class CTimerList
{
public:
    explicit CTimerList (CCHAICore& core) noexcept : m_Core (core) {}
    // Releases the list's reference of every timer left.
    ~CTimerList();

    CTimerList (const CTimerList&) = delete;
    CTimerList& operator= (const CTimerList&) = delete;

    // Takes over the creator's reference.
    void Add (CTimer* timer) noexcept;
    // Stops and unlists the timer and releases the list's reference; false
    // when it was not listed.
    bool Release (CTimer* timer);
    void ReleaseAll();
    // A timer being destroyed leaves the list without a release.
    void Forget (CTimer* timer) noexcept;
    bool Contains (const CTimer* timer) const noexcept;
    // The listed timer behind an application's view, or null; the view is only compared.
    CTimer* Find (const CPNS::ITimer* view) const noexcept;

    // Fires what is due; the milliseconds until the next due time, rounded up.
    std::uint32_t Tick (std::uint64_t now, std::uint64_t synchronizedTime);
    // A timer was started: the next tick walks the list.
    void LookAtListFrom (std::uint64_t now) noexcept { m_NextDue = now; }

    std::uint32_t GetCount() const noexcept { return m_Timers.GetCount(); }

private:
    static std::uint32_t MillisecondsUntil (std::uint64_t now, std::uint64_t due) noexcept;

    CCHAICore& m_Core;
    CPG::CPList<CTimer> m_Timers;
    std::uint64_t m_NextDue = 0;
    std::uint64_t m_TickTime = 0;
};

} // namespace CPCHAI
