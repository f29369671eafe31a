#pragma once

#include "chordplex/runtime/TimingStatistics.h"

#include <cstddef>
#include <cstdint>

namespace CPNS
{
class Endpoint;
}

namespace CPCHAI
{

class CAppCHAIInformationMessage;
class CCHAICore;

// The diagnostics monitor's timing records: the scheduler's phases, each
// receive round, each scheduler run and every call into the application.
// Written only by the thread holding the CHAI's API lock.
class CCerbere
{
public:
    enum Phase : std::size_t
    {
        kGlobalTimers,
        kPendingChanges,
        kDeviceManagerTick,
        kSecondStep,
        kSupervision,
        kWatchdog,
        kFlowControlStall,
        kSettle,
        kTaskTick,
        // A local device's periodic work, step by step.
        kDeviceLearnKeepAlive,
        kDeviceWatchNotices,
        kDeviceOutputs,
        kDeviceInputs,
        kDevicePipes,
        kDeviceSmartConnect,
        kDeviceReachableProbe,
        kDeviceWatchList,
        kDeviceWaitingProbe,
        kPhaseCount
    };
    static_assert (kPhaseCount == 18, "the monitor keeps 18 phase records");

    explicit CCerbere (CCHAICore& core) noexcept : m_Core (core) {}

    CCerbere (const CCerbere&) = delete;
    CCerbere& operator= (const CCerbere&) = delete;

    CPG::CTimingStatistics& GetPhaseRecord (Phase phase) noexcept { return m_Phases[phase]; }
    CPG::CTimingStatistics& GetReceiveRecord() noexcept { return m_Receive; }
    CPG::CTimingStatistics& GetSchedulerRecord() noexcept { return m_Scheduler; }
    CPG::CTimingStatistics& GetCallbackRecord() noexcept { return m_Callbacks; }

    void CountAppMessageSent() noexcept { ++m_AppMessagesSent; }
    void CountAppMessageReceived() noexcept { ++m_AppMessagesReceived; }
    std::uint64_t GetAppMessagesSent() const noexcept { return m_AppMessagesSent; }
    std::uint64_t GetAppMessagesReceived() const noexcept { return m_AppMessagesReceived; }

    CCHAICore& GetCore() const noexcept { return m_Core; }

    // One call into the application, timed in the callback record.
    template <typename F> void TimeCallback (F&& call)
    {
        m_Callbacks.Start();
        call();
        m_Callbacks.Stop();
    }

    // The scheduler's 2000 ms step: warns of a registry or a task list that
    // grew on 12 checks in a row, and of every task started more than 60 s ago.
    void Watch (std::uint32_t nowMs);
    static constexpr std::uint16_t kGrowthsBeforeWarning = 12;
    static constexpr std::uint32_t kLongRunningMs = 60000;

    // A CHAI information message from `source`: a request is answered to it (types 0 to 5); a reply goes to
    // this CHAI's information task with its request id, when that is one.
    void AnswerInformationRequest (const CAppCHAIInformationMessage& message, const CPNS::Endpoint& source);
    static constexpr std::uint16_t kReplyContainerHeader = 0x3744;

private:
    // Type 1: the counters in block A, the five reported records in block B (their extremes then start again).
    void FillStatistics (CAppCHAIInformationMessage& reply);
    // Types 2 to 4: the entry at the index, or only the last-entry flag.
    void FillRegistryEntry (CAppCHAIInformationMessage& reply, std::uint16_t index);
    void FillTaskEntry (CAppCHAIInformationMessage& reply, std::uint16_t index);
    void FillThreadEntry (CAppCHAIInformationMessage& reply, std::uint16_t index);

    CCHAICore& m_Core;
    CPG::CTimingStatistics m_Phases[kPhaseCount];
    CPG::CTimingStatistics m_Receive;
    CPG::CTimingStatistics m_Scheduler;
    CPG::CTimingStatistics m_Callbacks;
    std::uint64_t m_AppMessagesSent = 0;
    std::uint64_t m_AppMessagesReceived = 0;
    std::uint32_t m_LastTrashCount = 0;
    std::uint16_t m_TrashGrowths = 0;
    std::uint32_t m_LastTaskCount = 0;
    std::uint16_t m_TaskGrowths = 0;
};

} // namespace CPCHAI
