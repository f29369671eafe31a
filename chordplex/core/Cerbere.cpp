#include "chordplex/core/Cerbere.h"

#include "chordplex/core/CHAICore.h"

namespace CPCHAI
{

namespace
{
// True on the check that completes a run of growths; a check without growth starts the run again.
bool CountGrowth (std::uint32_t count, std::uint32_t& last, std::uint16_t& growths) noexcept
{
    const bool grew = count > last;
    last = count;
    if (! grew)
    {
        growths = 0;
        return false;
    }
    if (growths < 0xFFFF)
        ++growths;
    return growths == CCerbere::kGrowthsBeforeWarning;
}
} // namespace

void CCerbere::Watch (std::uint32_t)
{
    CHealthMonitor& health = m_Core.GetHealthMonitor();
    const std::uint32_t items = m_Core.GetTrashCan().GetCount();
    if (CountGrowth (items, m_LastTrashCount, m_TrashGrowths))
        health.WarnTrashcanGrowing (items);

    CPG::CTaskManager& tasks = m_Core.GetTaskManager();
    const std::uint32_t taskCount = tasks.GetTaskCount();
    if (CountGrowth (taskCount, m_LastTaskCount, m_TaskGrowths))
        health.WarnTaskCountGrowing (taskCount);

    // Start times are microseconds of the same clock, not cut to 32 bits.
    const std::uint64_t nowUs = tasks.NowMicroseconds();
    for (std::uint32_t i = 0;; ++i)
    {
        CPG::CBaseTask* task = tasks.GetTaskAt (i);
        if (task == nullptr)
            break;
        if (task->IsStarted() && ! task->IsDone() && nowUs > task->GetStartTime())
        {
            const std::uint64_t ageMs = (nowUs - task->GetStartTime()) / 1000;
            if (ageMs > kLongRunningMs)
                health.WarnTaskRunningLong (*task, (std::uint32_t)ageMs);
        }
        task->ReleaseReference();
    }
}

} // namespace CPCHAI
