#pragma once

#include "chordplex/core/IAsync.h"
#include "chordplex/core/ICHAIClock.h"
#include "chordplex/core/ITaskManagerHandler.h"
#include "chordplex/core/SMTask.h"
#include "chordplex/core/TaskManager.h"
#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"

#include <cstdint>
#include <vector>

namespace TaskTest
{

// What a test task saw: its sends with their ids, notices, replies.
struct TaskLog
{
    struct Send
    {
        std::uint32_t atMs;
        std::uint16_t id;
    };
    std::vector<Send> sends;
    int failures = 0;
    int silentEnds = 0;
    int replies = 0;
    bool destroyed = false;
};

// A request task that sends nothing real: each send is logged, a reply of
// the code it waits for completes it, any other code fails it.
class LoggingTask : public CPG::CSMTask, public CPNS::IAsync
{
public:
    static constexpr std::uint32_t kExpectedCode = 0x12345678;

    LoggingTask (TaskLog& log, const std::uint32_t& nowMs, std::uint16_t type = 0x2003) noexcept
        : CSMTask (type, "LoggingTask"), m_Log (log), m_Now (nowMs)
    {
    }
    ~LoggingTask() override { m_Log.destroyed = true; }

    bool OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request& reply) override
    {
        const bool expected = reply.GetCode() == kExpectedCode;
        if (expected)
            ++m_Log.replies;
        else
            ++m_Log.failures;
        // Completes the task for a wrong code too, which is why that failure is counted here and
        // not in OnTaskCancel.
        Complete();
        return expected;
    }
    void* GetUserPointer() override { return GetTaskUserPointer(); }

    bool refuseSends = false;

protected:
    void OnTaskSendRequest() override
    {
        // Logged before the refusal, so a refused send still appears in sends.
        m_Log.sends.push_back ({m_Now, GetTransactionID()});
        if (refuseSends)
            Cancel();
    }
    void OnTaskCancel (bool notify) override
    {
        if (notify)
            ++m_Log.failures;
        else
            ++m_Log.silentEnds;
    }

private:
    // Both references must outlive the task; even the destructor writes to the log.
    TaskLog& m_Log;
    const std::uint32_t& m_Now;
};

class StepClock : public CPCHAI::ICHAIClock
{
public:
    // Widened before multiplying, since 5,000,000 ms already gives 5,000,000,000 µs, too much for
    // 32 bits.
    std::uint64_t GetMicroseconds() const override { return (std::uint64_t)nowMs * 1000; }
    std::uint32_t nowMs = 100000;
};

class CountingHandler : public CPG::ITaskManagerHandler
{
public:
    bool OnTaskManagerSend (CPG::CCPContainerMessage&) override { return true; }
    void OnTaskManagerRequestProcessing() override { ++wakeUps; }
    int wakeUps = 0;
};

} // namespace TaskTest
