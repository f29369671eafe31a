/*
 * Watches the CHAI's own health and answers diagnostic questions from other CHAIs. Watch compares
 * the registry and task counts with those of its previous call, looks at the age of each running
 * task and reports to the health monitor. AnswerInformationRequest is called by the port: a reply
 * goes to the collecting task that asked, while a request gets a new message, filled according to
 * its type and sent back through the port. The timing records are shared state, since answering a
 * statistics request restarts their extremes and type 5 resets three of them.
 */
#include "chordplex/core/Cerbere.h"

#include "chordplex/core/AppCHAIInformationMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/TaskCollectCHAIInformation.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/MessageLinkCHAI.h"
#include "chordplex/runtime/Thread.h"
#include "chordplex/runtime/ThreadManager.h"
#include "chordplex/runtime/TrashCanItem.h"
#include "platform/posix/MonotonicClock.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace CPCHAI
{

namespace
{
// True on the check that completes a run of growths; a check without growth starts the run again.
bool CountGrowth (std::uint32_t count, std::uint32_t& last, std::uint16_t& growths) noexcept
{
    const bool grew = count > last;
    // Stored on every call, also when the count falls, so growth is measured against the previous
    // check and not against the highest count so far.
    last = count;
    if (! grew)
    {
        growths = 0;
        return false;
    }
    // Stops at the top, since wrapping round to 0 would let one long run reach the warning number
    // a second time.
    if (growths < 0xFFFF)
        ++growths;
    // Equal, not at least: an unbroken run warns once, and a check without growth is needed before
    // it can warn again.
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
        // The last test keeps the unsigned subtraction below from wrapping to a huge age when the
        // start time is not in the past.
        if (task->IsStarted() && ! task->IsDone() && nowUs > task->GetStartTime())
        {
            const std::uint64_t ageMs = (nowUs - task->GetStartTime()) / 1000;
            if (ageMs > kLongRunningMs)
                health.WarnTaskRunningLong (*task, (std::uint32_t)ageMs);
        }
        // GetTaskAt hands out a reference, which is returned for every task, warned about or not.
        task->ReleaseReference();
    }
}

namespace
{
using Message = CAppCHAIInformationMessage;

// The reply's type-and-parts word for each request type. Type 5 carries nothing, but still the reply mark,
// so that the asker does not take it for a request of type 0.
constexpr std::uint16_t kReplyWords[] = {0x0030, 0x0061, 0x0112, 0x0213, 0x0314, 0x0015};

std::uint16_t Clamp16 (std::uint64_t n) noexcept
{
    // Holds at the limit instead of wrapping: 70000 becomes 65535, where a plain cast would give
    // 4464.
    return n > 0xFFFF ? (std::uint16_t)0xFFFF : (std::uint16_t)n;
}

std::uint32_t Clamp32 (std::uint64_t n) noexcept
{
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : (std::uint32_t)n;
}

// Two accumulators (total and count), minimum and maximum; then the extremes start again.
void CopyRecord (CPG::CTimingStatistics& record, std::uint64_t* out) noexcept
{
    out[0] = record.GetTotal();
    out[1] = record.GetCount();
    out[2] = record.GetRawMin();
    out[3] = record.GetMax();
    record.ResetExtremes();
}
} // namespace

void CCerbere::AnswerInformationRequest (const CAppCHAIInformationMessage& message, const CPNS::Endpoint& source)
{
    if (message.IsReply())
    {
        // The request number finds the asking task. It may have ended by now, and then the reply
        // is dropped.
        CPG::CBaseTask* task = m_Core.GetTaskManager().FindByTransactionID (message.GetRequestID());
        if (task == nullptr)
            return;
        // The number comes from the message and may belong to a task of another kind, so the type
        // is checked before the reply is handed over.
        if (task->GetType() == CTaskCollectCHAIInformation::kType)
            if (auto* information = dynamic_cast<CTaskCollectCHAIInformation*> (task))
                information->OnCHAIInformationReply (message);
        task->ReleaseReference();
        return;
    }

    const std::uint16_t type = message.GetInformationType();
    // Keeps the table index within 0 to 5, and drops a request whose source is null, as there is
    // nobody to answer.
    if (type >= sizeof kReplyWords / sizeof kReplyWords[0] || source.IsNull())
        return;
    Message* reply = Message::Create (&m_Core);
    if (reply == nullptr)
        return;
    // Number and index are echoed so that the asker can match the answer with its question.
    reply->SetRequestID (message.GetRequestID());
    reply->SetIndex (message.GetIndex());
    reply->SetTypeAndParts (kReplyWords[type]);
    switch (type)
    {
        case 0:
            reply->SetText (m_Core.GetCHAITitle());
            break;
        case 1:
            FillStatistics (*reply);
            break;
        case 2:
            FillRegistryEntry (*reply, message.GetIndex());
            break;
        case 3:
            FillTaskEntry (*reply, message.GetIndex());
            break;
        case 4:
            FillThreadEntry (*reply, message.GetIndex());
            break;
        default:
            // Only type 5 gets here, because larger numbers were refused above.
            m_Receive.Reset();
            m_Scheduler.Reset();
            m_Callbacks.Reset();
            break;
    }

    CPG::CCPContainerMessage container;
    container.SetHeaderWord (kReplyContainerHeader);
    // Groups 0 match any other word, so the asker's group filter lets the reply through whatever
    // its own groups are.
    container.SetCHAIGroups (0);
    container.SetSource (CPNS::Endpoint (m_Core.GetCHAIDevice().GetDeviceID__(), 0));
    std::uint16_t size = 0;
    // If the target cannot be added or the reply does not serialise, nothing is sent and the asker
    // is not told. The reply is released either way.
    if (container.AddSingleTarget (source) == 0 && reply->SerializeTo (container, size))
        m_Core.GetPort().Send (container);
    reply->Release();
}

void CCerbere::FillStatistics (CAppCHAIInformationMessage& reply)
{
    Message::BlockA& a = reply.GetBlockA();
    CCHAIPort& port = m_Core.GetPort();
    a.counters[0] = port.GetDispatchedCount();
    a.counters[1] = port.GetSentCount();
    a.counters[2] = m_AppMessagesSent;
    a.counters[3] = m_AppMessagesReceived;
    // Without a link, figures 0 to 2 keep the values the reply was created with.
    if (CPG::IMessageLinkCHAI* link = port.GetLink())
    {
        a.figures[0] = link->GetFromVNMCount (false);
        a.figures[1] = link->GetToVNMCount (false);
        a.figures[2] = link->GetReceiveQueueSize();
    }
    a.figures[3] = m_Core.GetFlowControl().GetIncomingCount();
    a.figures[4] = m_Core.GetFlowControl().GetOutgoingCount();
    CPG::CTrashCan& registry = m_Core.GetTrashCan();
    CPG::CTaskManager& tasks = m_Core.GetTaskManager();
    const CDeviceManager::DeviceStatistics& devices = m_Core.GetDeviceManager().GetStatistics();
    CPG::CThreadManager* threads = m_Core.GetThreadManager();
    // The position in this list decides the slot in the reply, so the order must stay as the asker
    // reads it.
    const std::uint16_t counts[] = {Clamp16 (registry.GetCount()),
                                    Clamp16 (registry.GetMaxCount()),
                                    Clamp16 (tasks.GetTaskCount()),
                                    Clamp16 (tasks.GetMaxTaskCount()),
                                    devices.deviceCount,
                                    devices.totalInputs,
                                    devices.totalOutputs,
                                    devices.totalDestinations,
                                    devices.highestTotalDestinations,
                                    Clamp16 (threads != nullptr ? threads->GetCount() : 0)};
    std::copy (std::begin (counts), std::end (counts), a.counts);

    CPG::CTimingStatistics* records[] = {&m_Receive, &m_Scheduler, &m_Callbacks,
                                         &m_Core.GetEvent().GetTimingStatistics(),
                                         &m_Core.GetMutex().GetTimingStatistics()};
    // Each record takes four slots: record 2, the callbacks, fills slots 8 to 11.
    for (std::size_t i = 0; i < 5; ++i)
        CopyRecord (*records[i], reply.GetBlockB().statistics + 4 * i);
}

void CCerbere::FillRegistryEntry (CAppCHAIInformationMessage& reply, std::uint16_t index)
{
    CPG::CTrashCan& registry = m_Core.GetTrashCan();
    const std::uint32_t count = registry.GetCount();
    // The sum is made in 32 bits, so index 0xFFFF does not wrap to 0. With 3 items, index 2 is
    // marked as the last.
    reply.GetExtra().lastEntry = index + 1u >= count ? 1 : 0;
    CPG::CTrashCanItem* item = registry.GetNthAndAcquire (index);
    // The index may lie past the end; the empty entry then tells the asker to stop.
    if (item == nullptr)
    {
        reply.GetExtra().lastEntry = 1;
        return;
    }
    reply.SetText (CPNS::UTF8String (std::to_string (item->GetObjectType()).c_str()));
    reply.GetExtra().age = (std::uint32_t)vimo::posix::monotonicMilliseconds() - item->GetCreationTime();
    // Less the reference taken here.
    reply.GetExtra().hookCounter = item->GetHookCounter() - 1;
    item->Release();
}

void CCerbere::FillTaskEntry (CAppCHAIInformationMessage& reply, std::uint16_t index)
{
    CPG::CTaskManager& tasks = m_Core.GetTaskManager();
    // Unlike the registry, the mark belongs to the index after the last task: with 3 tasks, index
    // 2 is still unmarked and index 3 is empty and marked.
    reply.GetExtra().lastEntry = index == tasks.GetTaskCount() ? 1 : 0;
    CPG::CBaseTask* task = tasks.GetTaskAt (index);
    if (task == nullptr)
    {
        reply.GetExtra().lastEntry = 1;
        return;
    }
    reply.SetText (CPNS::UTF8String (task->GetName()));
    const std::uint64_t nowUs = tasks.NowMicroseconds();
    // The age is set only for a task that is running; otherwise it stays as created.
    if (task->IsStarted() && ! task->IsDone() && nowUs > task->GetStartTime())
        reply.GetExtra().age = Clamp32 ((nowUs - task->GetStartTime()) / 1000);
    task->ReleaseReference();
}

void CCerbere::FillThreadEntry (CAppCHAIInformationMessage& reply, std::uint16_t index)
{
    CPG::CThreadManager* threads = m_Core.GetThreadManager();
    // Without a thread manager the count is 0, so index 0 already gets an empty, marked entry.
    const std::uint32_t count = threads != nullptr ? threads->GetCount() : 0;
    reply.GetExtra().lastEntry = index == count ? 1 : 0;
    CPG::CThread* thread = threads != nullptr ? threads->GetThread (index) : nullptr;
    if (thread == nullptr)
    {
        reply.GetExtra().lastEntry = 1;
        return;
    }
    reply.SetText (CPNS::UTF8String (thread->GetName()));
}

} // namespace CPCHAI
