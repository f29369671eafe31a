#pragma once

#include "chordplex/core/GlobalTimerItem.h"
#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPCHAI
{

class CCHAICore;

// Tells its handlers the phase edges of the synchronized clock: quarter, half
// and whole seconds, and the quarters of a 20 s window. All of it runs under
// the CHAI's API lock.
class CGlobalTimerList
{
public:
    static constexpr std::uint64_t kWindowMicroseconds = 20000000;

    explicit CGlobalTimerList (CCHAICore& core) noexcept : m_Core (core) {}
    ~CGlobalTimerList();

    CGlobalTimerList (const CGlobalTimerList&) = delete;
    CGlobalTimerList& operator= (const CGlobalTimerList&) = delete;

    // A listed handler gets the new mask. False when memory is exhausted.
    bool Register (std::uint16_t mask, CPNS::ICHAI_GlobalTimer_NotificationHandler* handler);
    void Unregister (CPNS::ICHAI_GlobalTimer_NotificationHandler* handler) noexcept;
    void Clear() noexcept;

    void Tick (std::uint64_t synchronizedTime);

    // The phase word of a time: bits 0-4 as the handler interface names them.
    static std::uint16_t PhaseOf (std::uint64_t timeInWindow, bool& firstHalf) noexcept;
    std::uint16_t GetPhase() const noexcept { return m_Phase; }
    std::uint32_t GetCount() const noexcept { return m_Items.GetCount(); }

private:
    CGlobalTimerItem* Find (const CPNS::ICHAI_GlobalTimer_NotificationHandler* handler) const noexcept;

    CCHAICore& m_Core;
    CPG::CPList<CGlobalTimerItem> m_Items;
    std::uint64_t m_WindowBase = 0;
    std::uint16_t m_Phase = 0;
    bool m_FirstHalf = false;
};

} // namespace CPCHAI
