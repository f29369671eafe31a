#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/ITimer.h"
#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPNS
{
class ICHAI_Timer_NotificationHandler;
}

namespace CPCHAI
{

class CTimerList;

// A timer of one CHAI, kept in its timer list; the list fires it.
class CTimer : public CCHAIObject, public CPNS::ITimer, public CPG::CPListLinks<CTimer>
{
public:
    static constexpr std::uint16_t kObjectType = 8;

    CTimer (CCHAICore* core, CTimerList* list, CPNS::ICHAI_Timer_NotificationHandler* handler);
    // Leaves its list: the registry may destroy a timer the list still holds.
    ~CTimer() override;

    // Any thread; take the CHAI lock.
    void StartTimer (std::uint32_t milliseconds, bool oneShot) override;
    bool StartTimerBPM (std::uint32_t beatsPerMinute, bool oneShot) override;
    void StopTimer() override;
    bool IsRunning() override;

    // The rest: CHAI thread or a caller holding the CHAI lock.
    std::uint64_t GetPeriod() const noexcept { return m_Period; }
    std::uint64_t GetDue() const noexcept { return m_Due; }
    bool IsOneShot() const noexcept { return m_OneShot; }
    bool IsRunningLocked() const noexcept { return m_Running; }
    CPNS::ICHAI_Timer_NotificationHandler* GetHandler() const noexcept { return m_Handler; }

private:
    friend class CTimerList;

    void Start (std::uint64_t periodMicroseconds, bool oneShot);

    CTimerList* m_List;
    CPNS::ICHAI_Timer_NotificationHandler* m_Handler;
    std::uint64_t m_Period = 0;
    std::uint64_t m_Due = 0;
    bool m_OneShot = true;
    bool m_Running = false;
};

} // namespace CPCHAI
