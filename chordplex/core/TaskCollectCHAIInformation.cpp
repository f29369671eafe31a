/*
 * Asks a remote device for one piece of CHAI information and reports the outcome to one handler at
 * most once. Create stores the question and starts the task; each send builds a new message and
 * container from those fields. A reply and a notified cancel both end in Tell, which gives up the
 * handler before calling it.
 */
#include "chordplex/core/TaskCollectCHAIInformation.h"

#include "chordplex/core/AppCHAIInformationMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_CHAIInformationNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPContainerMessage.h"

#include <new>

namespace CPCHAI
{

CTaskCollectCHAIInformation::CTaskCollectCHAIInformation (CCHAICore& core) noexcept
    : CBaseTask (kType, "CTaskCollectCHAIInformation"), m_Core (core)
{
}

CTaskCollectCHAIInformation*
CTaskCollectCHAIInformation::Create (CRemoteDevice& device, const CPNS::DeviceID& source, std::uint16_t type,
                                     std::uint16_t value,
                                     CPNS::IRemoteDevice_CHAIInformationNotificationHandler* handler, void* userPointer)
{
    auto* task = new (std::nothrow) CTaskCollectCHAIInformation (device.Core());
    if (task == nullptr)
        return nullptr;
    task->m_Source = source;
    task->m_Type = type;
    task->m_Value = value;
    task->m_Handler = handler;
    task->Start (&device, device.GetAddress().deviceID, &device.Core().GetTaskManager(), userPointer, kTimeoutMs,
                 kRetries, task);
    return task;
}

void CTaskCollectCHAIInformation::OnTaskSendRequest()
{
    CAppCHAIInformationMessage* request = CAppCHAIInformationMessage::Create (&m_Core);
    if (request == nullptr)
    {
        Cancel();
        return;
    }
    // Only the type: a request is the header alone.
    request->SetTypeAndParts (m_Type & CAppCHAIInformationMessage::typeMask);
    request->SetIndex (m_Value);
    // The transaction id doubles as request id, which lets a reply be matched to this task.
    request->SetRequestID (GetTransactionID());
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (kRequestContainerHeader);
    container.SetCHAIGroups (0);
    container.SetSource (CPNS::Endpoint (m_Source, 0));
    std::uint16_t size = 0;
    // The target goes in first; if that gives a non-zero result, the message is not serialized at
    // all.
    const bool built = container.AddSingleTarget (GetTarget()) == 0 && request->SerializeTo (container, size);
    // The message is needed only until it is serialized, so it is released before the result is
    // checked and both outcomes are covered.
    request->Release();
    if (! built)
    {
        Cancel();
        return;
    }
    SendContainer (container);
}

void CTaskCollectCHAIInformation::Tell (bool ok, const CAppCHAIInformationMessage* reply)
{
    auto* handler = m_Handler;
    m_Handler = nullptr;
    if (handler != nullptr)
        m_Core.GetCerbere().TimeCallback ([&] { handler->OnRemoteDevice_CHAIInformation (this, ok, reply); });
}

void CTaskCollectCHAIInformation::OnCHAIInformationReply (const CAppCHAIInformationMessage& reply)
{
    // A reply that comes after the task has ended, such as a second answer to a resent request, is
    // ignored.
    if (IsDone())
        return;
    Tell (true, &reply);
    Complete();
}

void CTaskCollectCHAIInformation::OnTaskCancel (bool notify)
{
    if (notify)
        Tell (false, nullptr);
    m_Handler = nullptr;
}

} // namespace CPCHAI
