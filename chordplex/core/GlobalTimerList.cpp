/*
 * Turns synchronized time into phase bits and calls handlers when the bits differ from those of
 * the previous tick. Tick places the time in a 20 s window, PhaseOf derives the bits, and the
 * changed ones are matched with each handler's mask. The list owns its items but not the handlers,
 * so a handler must be unregistered before it is destroyed.
 */
#include "chordplex/core/GlobalTimerList.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/ICHAI_GlobalTimer_NotificationHandler.h"

#include <new>
#include <utility>
#include <vector>

namespace CPCHAI
{

using Bits = CPNS::ICHAI_GlobalTimer_NotificationHandler;

CGlobalTimerList::~CGlobalTimerList()
{
    Clear();
}

CGlobalTimerItem* CGlobalTimerList::Find (const CPNS::ICHAI_GlobalTimer_NotificationHandler* handler) const noexcept
{
    for (CGlobalTimerItem* item = m_Items.GetFirst(); item != nullptr;
         item = CPG::CPList<CGlobalTimerItem>::GetNext (item))
        if (item->handler == handler)
            return item;
    return nullptr;
}

bool CGlobalTimerList::Register (std::uint16_t mask, CPNS::ICHAI_GlobalTimer_NotificationHandler* handler)
{
    if (handler == nullptr)
        return false;
    if (CGlobalTimerItem* item = Find (handler))
    {
        item->mask = mask;
        return true;
    }
    auto* item = new (std::nothrow) CGlobalTimerItem();
    if (item == nullptr)
        return false;
    item->mask = mask;
    item->handler = handler;
    m_Items.PushBack (item);
    return true;
}

void CGlobalTimerList::Unregister (CPNS::ICHAI_GlobalTimer_NotificationHandler* handler) noexcept
{
    if (CGlobalTimerItem* item = Find (handler))
    {
        m_Items.Remove (item);
        delete item;
    }
}

void CGlobalTimerList::Clear() noexcept
{
    while (CGlobalTimerItem* item = m_Items.PopFront())
        delete item;
}

// For 7800000 the window part is kWindowQuarterLow. The remainder 1800000 is over a second, which
// sets kSecond and leaves 800000; that sets kHalfSecond with firstHalf false and leaves 300000,
// which sets kQuarterSecond.
std::uint16_t CGlobalTimerList::PhaseOf (std::uint64_t n, bool& firstHalf) noexcept
{
    std::uint16_t phase = n <= 5000000    ? 0
                          : n <= 10000000 ? Bits::kWindowQuarterLow
                          : n <= 15000000 ? Bits::kWindowQuarterHigh
                                          : Bits::kWindowQuarterLow | Bits::kWindowQuarterHigh;
    n %= 2000000;
    if (n > 1000000)
    {
        n -= 1000000;
        phase |= Bits::kSecond;
    }
    firstHalf = n <= 500000;
    if (! firstHalf)
    {
        n -= 500000;
        phase |= Bits::kHalfSecond;
    }
    if (n > 250000)
        phase |= Bits::kQuarterSecond;
    return phase;
}

void CGlobalTimerList::Tick (std::uint64_t s)
{
    std::uint64_t n = s - m_WindowBase;
    // Covers a clock that went back as well as the end of the window. A time of 47000000 gives
    // base 40000000 and n 7000000.
    if (s < m_WindowBase || n >= kWindowMicroseconds)
    {
        m_WindowBase = s - s % kWindowMicroseconds;
        n = s % kWindowMicroseconds;
    }
    const std::uint16_t phase = PhaseOf (n, m_FirstHalf);
    if (phase == m_Phase)
        return;

    std::uint16_t changed = m_Phase ^ phase;
    // The half-second bit flips at both edges, so the half now entered tells which one it was.
    if ((changed & Bits::kHalfSecond) != 0)
        changed |= m_FirstHalf ? Bits::kWholeSecondEdge : Bits::kHalfSecondEdge;
    // Stored before the calls, so GetPhase already gives the new phase inside a handler.
    m_Phase = phase;

    // A handler may unregister any handler: call from a copy, skipping those gone meanwhile.
    std::vector<std::pair<CPNS::ICHAI_GlobalTimer_NotificationHandler*, std::uint16_t>> calls;
    for (CGlobalTimerItem* item = m_Items.GetFirst(); item != nullptr;
         item = CPG::CPList<CGlobalTimerItem>::GetNext (item))
        if ((item->mask & changed) != 0)
            calls.emplace_back (item->handler, item->mask);

    CPG::CTimingStatistics& record = m_Core.GetCerbere().GetCallbackRecord();
    for (const auto& call : calls)
    {
        CGlobalTimerItem* item = Find (call.first);
        // The mask is read again because an earlier handler may have registered this one with
        // another.
        if (item == nullptr || (item->mask & changed) == 0)
            continue;
        record.Start();
        call.first->OnGlobalTimer (&m_Core, s, (std::uint16_t) (changed & item->mask));
        record.Stop();
    }
}

} // namespace CPCHAI
