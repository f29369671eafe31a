/*
 * Gives the CHAI its own presence on the network through a local device handed to Attach, and
 * echoes what reaches that device's "Mirror" input back to the sender. Incoming modifiers with a
 * system time also feed a latency sum, which ReportRoundTrip averages, sends to the same sender
 * and clears. Signals pass through OnSignal, which offers them to the watch handling, then to
 * waiting queries, and last to the application's handlers. Until a device is attached, sends
 * return 1 and the other entry points do nothing.
 */
#include "chordplex/core/CHAIDevice.h"

#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/ICHAI_SignalNotificationHandler.h"
#include "chordplex/core/ICHAI_WatcherNotificationHandler.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/TaskCHAIDevice_SignalQuery.h"
#include "chordplex/core/WatchNotice.h"

namespace CPCHAI
{

CPNS::DeviceID CCHAIDevice::GetDeviceID__() const noexcept
{
    return m_Device != nullptr ? m_Device->GetDeviceID() : CPNS::DeviceID();
}

std::uint32_t CCHAIDevice::SendSignal (const CPNS::DeviceID& destination, std::uint16_t code, std::uint16_t v1,
                                       std::uint16_t v2, std::uint16_t v3, std::uint16_t v4,
                                       const CPNS::UTF8String& text, const CPNS::Endpoint& source)
{
    if (m_Device == nullptr)
        return 1;
    return m_Device->SendSignal (destination, code, v1, v2, v3, v4, text, source);
}

std::uint32_t CCHAIDevice::BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                            std::uint16_t v4, const CPNS::UTF8String& text,
                                            const CPNS::Endpoint& source)
{
    if (m_Device == nullptr)
        return 1;
    return m_Device->BroadcastSignal (code, v1, v2, v3, v4, text, source);
}

// The mirror output is set only together with a device, so the other methods test m_MirrorOutput
// and then use m_Device freely. Null detaches: both pointers and the latency totals are cleared.
void CCHAIDevice::Attach (CBaseLocalDevice* device)
{
    m_Device = device;
    m_MirrorOutput = nullptr;
    m_LatencySum = 0;
    m_LatencyCount = 0;
    if (device == nullptr)
        return;
    if (auto* input = dynamic_cast<CInput*> (device->AddInput ("Mirror", 0, CPNS::SectionID())))
        input->RegisterNotificationHandler (this);
    m_MirrorOutput = device->CreateOutput ("Mirror", 0);
}

void CCHAIDevice::Tick()
{
    if (m_MirrorOutput != nullptr)
        m_MirrorOutput->Flush();
}

void CCHAIDevice::OnInput_Message (CPNS::IInput*, CPNS::IBaseMessage* message, bool)
{
    if (m_MirrorOutput == nullptr || message == nullptr)
        return;
    const CPNS::Endpoint sender = message->GetSource();
    // The echo goes to one destination, the latest known sender. A message with a null source
    // leaves the earlier destination in place.
    if (! sender.IsNull() && m_MirrorOutput->GetDestination (0) != sender)
    {
        m_MirrorOutput->RemoveAllDestinations();
        m_MirrorOutput->AddDestination (sender);
    }
    bool flush = true;
    if (auto* modifier = dynamic_cast<CAppModifierMessage*> (message))
    {
        // The top bit of the flags is masked off, so the time is used whether or not that bit is
        // set.
        if ((modifier->GetTimeStampFlags() & 0x7FFF) == CBaseAppMessage::systemTimePresent)
        {
            // The division brings the time stamp to the microseconds of the synchronized clock.
            // The difference is signed, as clocks that disagree can make it negative.
            m_LatencySum += (std::int64_t)m_Device->GetCore()->GetSynchronizedTime() -
                            (std::int64_t) (modifier->GetTimeStampSystemTime() / 1000);
            ++m_LatencyCount;
        }
        const std::uint16_t number = modifier->GetNumber();
        // These numbers are counted above but not echoed. The destination is already set by now,
        // so the report can still reach their sender.
        if (number == kMeasureOnlyB || number == kMeasureOnlyC)
            return;
        flush = number != kEchoWithoutFlush;
    }
    m_MirrorOutput->SendMessage (message, flush);
    // The message was left unflushed, so the worker is woken and Tick can flush it.
    if (! flush)
        m_Device->GetCore()->WakeWorker();
}

void CCHAIDevice::ReportRoundTrip()
{
    // Totals are kept while there is no destination. The zero test also guards the division below.
    if (m_MirrorOutput == nullptr || m_LatencyCount == 0 || m_MirrorOutput->GetDestinationNumber() == 0)
        return;
    // Integer division drops fractions: 9000 microseconds over 3 messages gives 3 ms, while 1500
    // over 2 gives 750 and so 0 ms.
    const std::int64_t averageMs = m_LatencySum / (std::int64_t)m_LatencyCount / 1000;
    const CPNS::Value value ((std::uint16_t)m_LatencyCount, kRoundTripType, &averageMs, false);
    // Index 0 is none: the report carries no index.
    if (CPNS::IModifierMessage* report = m_Device->GetCore()->CreateModifierMessage (kRoundTripNumber, 0, value, 0))
    {
        m_MirrorOutput->Send (report);
        report->Release();
    }
    m_LatencySum = 0;
    m_LatencyCount = 0;
}

// Returns true when a watch notice or a query has consumed the signal. Application handlers see
// only what is left, and the result is then false.
bool CCHAIDevice::OnSignal (std::uint16_t code, const std::uint16_t (&arguments)[4], const CPNS::UTF8String& text,
                            const CPNS::Endpoint& source, const CPNS::DeviceID& sender)
{
    if (m_Device == nullptr)
        return false;
    if (code == WatchNotice::kSignal)
    {
        m_Device->GetCore()->OnWatchNotice (sender, arguments[0], arguments[1], arguments[2]);
        return true;
    }
    CPG::CTaskManager& tasks = m_Device->GetCore()->GetTaskManager();
    CPG::CBaseTask* task = tasks.FindFirstTaskOfType (CTaskCHAIDevice_SignalQuery::kType);
    while (task != nullptr)
    {
        auto* query = dynamic_cast<CTaskCHAIDevice_SignalQuery*> (task);
        if (query != nullptr && query->Matches (sender, code, arguments[0]))
        {
            query->OnSignalAnswer (sender, code, arguments, source);
            task->ReleaseReference();
            return true;
        }
        // The search for the next task starts from the current one, so the current reference is
        // released only afterwards. A match releases its reference before returning as well.
        CPG::CBaseTask* next = tasks.FindNextTaskOfType (task);
        task->ReleaseReference();
        task = next;
    }
    CCHAICore* core = m_Device->GetCore();
    m_SignalHandlers.ForEach (&core->GetCerbere().GetCallbackRecord(),
                              [&] (CPNS::ICHAI_SignalNotificationHandler* handler) {
                                  handler->OnCHAI_Signal (core, code, arguments[0], arguments[1], arguments[2],
                                                          arguments[3], text, source, sender);
                              });
    return false;
}

} // namespace CPCHAI
