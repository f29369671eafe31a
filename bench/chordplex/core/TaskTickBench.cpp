#include "chordplex/core/IAsync.h"
#include "chordplex/core/ICHAIClock.h"
#include "chordplex/core/ITaskManagerHandler.h"
#include "chordplex/core/SMTask.h"
#include "chordplex/core/TaskManager.h"

#include <benchmark/benchmark.h>

namespace
{
// A request that waits for a reply that never comes and never times out.
class PendingTask : public CPG::CSMTask, public CPNS::IAsync
{
public:
    PendingTask() noexcept : CSMTask (0x2004, "PendingTask") {}
    bool OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request&) override { return false; }
    void* GetUserPointer() override { return nullptr; }

protected:
    void OnTaskSendRequest() override {}
    void OnTaskCancel (bool) override {}
};

struct Clock : CPCHAI::ICHAIClock
{
    std::uint64_t GetMicroseconds() const override { return 1000000; }
};

struct Handler : CPG::ITaskManagerHandler
{
    bool OnTaskManagerSend (CPG::CCPContainerMessage&) override { return true; }
    void OnTaskManagerRequestProcessing() override {}
};

// One pass of the CHAI thread over a full task list: the target is 1 ms for 1,000 tasks.
void BM_TickPendingTasks (benchmark::State& state)
{
    Clock clock;
    Handler handler;
    CPG::CTaskManager tasks (handler, clock);
    for (std::int64_t i = 0; i < state.range (0); ++i)
    {
        auto* task = new PendingTask();
        task->Start (nullptr, {}, &tasks, nullptr, 0, 0, task);
        task->SendNow();
    }
    std::uint32_t now = 1000;
    tasks.ProcessTasks (now);
    for (auto _ : state)
        tasks.ProcessTasks (++now);
    state.counters["tasks"] = (double)tasks.GetTaskCount();
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_TickPendingTasks)->Arg (1000)->Unit (benchmark::kMicrosecond);
} // namespace
