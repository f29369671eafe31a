/*
 * Serves a request from another device until it is replied to or cancelled. StartServed lists the
 * task with no retries, and Reply sends m_Reply and completes it.
 */
#include "chordplex/core/BaseTaskProcess.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"

namespace CPCHAI
{

CBaseTaskProcess::CBaseTaskProcess (std::uint16_t type, const char* name, CBaseLocalDevice& device,
                                    const CPNS::DeviceID& requester, std::uint16_t requestID) noexcept
    : CBaseTask (type, name), m_Core (*device.GetCore()), m_Device (device), m_Requester (requester),
      m_RequestID (requestID)
{
}

bool CBaseTaskProcess::StartServed()
{
    return Start (&m_Device, m_Device.GetIdentity(), &m_Core.GetTaskManager(), nullptr,
                  m_Core.AreAsyncTimeoutsOn() ? kTimeoutMs : 0, 0, nullptr);
}

void CBaseTaskProcess::Reply()
{
    if (IsDone())
        return;
    // A refused send cancels the task, and Complete then does nothing.
    SendContainer (m_Reply);
    Complete();
}

std::uint32_t CBaseTaskProcess::SendReply (CPG::CBaseTask* task)
{
    auto* served = dynamic_cast<CBaseTaskProcess*> (task);
    if (served == nullptr)
        return 9;
    served->Reply();
    return 0;
}

// With the 2000 ms time-out on, Process cancels before this limit is reached; the check ends tasks
// started without one.
void CBaseTaskProcess::OnTaskProcess (std::uint32_t elapsedMs)
{
    if (elapsedMs < kNoReplyWarningMs)
        return;
    m_Core.GetHealthMonitor().WarnTaskNoReply (*this);
    Cancel();
}

} // namespace CPCHAI
