/*
 * Carries one device-info question from start to answer. Start records the device and source id,
 * OnTaskSendRequest builds the message from the stored request, and OnTaskReply hands the answer
 * to the subclass, which decides whether the task is complete. The destructor passes the start
 * time to the device's statistics.
 */
#include "chordplex/core/TaskGetDeviceInfo.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"

namespace CPG
{

CTaskGetDeviceInfo::CTaskGetDeviceInfo (std::uint16_t type, const char* name, CPCHAI::CCHAICore& core,
                                        const Request& request) noexcept
    : CSMTask (type, name), m_Core (core), m_Request (request)
{
}

CTaskGetDeviceInfo::~CTaskGetDeviceInfo()
{
    // A task that never started or never finished adds nothing. The device is reached by a plain
    // pointer, so it must outlive the task.
    if (m_Device != nullptr && m_CountsInStatistics && IsStarted() && IsDone())
        m_Device->AddFinishedRequest (GetStartTime());
}

bool CTaskGetDeviceInfo::Start (CPCHAI::CRemoteDevice& device, void* userPointer)
{
    m_Device = &device;
    m_Source = m_Core.GetCHAIDevice().GetDeviceID__();
    // Passing the task as its own IAsync lets CancelAsync find it by that pointer; 0 replaces the
    // 2000 ms when time-outs are off.
    return CBaseTask::Start (&device, device.GetAddress().deviceID, &m_Core.GetTaskManager(), userPointer,
                             m_Core.AreAsyncTimeoutsOn() ? kTimeoutMs : 0, kRetries, this);
}

void CTaskGetDeviceInfo::OnTaskSendRequest()
{
    CCPContainerMessage container;
    if (container.AddSM_GetDeviceInfoRequest (m_Source, GetTarget(), GetTransactionID(), m_Request.kind, m_Request.p1,
                                              m_Request.p2, m_Request.p3, m_Request.p4, m_Request.section,
                                              m_Request.parameter, m_Request.controller) == nullptr)
    {
        Cancel();
        return;
    }
    SendContainer (container);
}

bool CTaskGetDeviceInfo::OnTaskReply (const CCPMessage_Generic_Reply_Request& reply)
{
    if (const auto* info = dynamic_cast<const CCPMessage_SM_GetDeviceInfoReply*> (&reply))
    {
        // False keeps the task open, yet this reply still counts as taken.
        if (OnGetDeviceInfoReply (info))
            Complete();
        return true;
    }
    // A reply of another type ends the task whatever the subclass returns, and false tells the
    // caller it was not taken.
    OnGetDeviceInfoReply (nullptr);
    Complete();
    return false;
}

} // namespace CPG
