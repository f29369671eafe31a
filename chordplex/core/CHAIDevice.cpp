#include "chordplex/core/CHAIDevice.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/ICHAI_SignalNotificationHandler.h"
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
