/*
 * Sends the network manager a question about the machine at a transport address and hands the
 * typed reply, or a failure, to one handler. Create stores the question in the task, so a repeated
 * send can build the request again from the same fields. The reply hook completes the task
 * whatever it receives; a cancel reports a failure only when asked to notify.
 */
#include "chordplex/core/TaskCollectMachineInformation.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/ICHAI_MachineInformationNotificationHandler.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_SM_Machine.h"

#include <new>

namespace CPCHAI
{

CTaskCollectMachineInformation::CTaskCollectMachineInformation (CCHAICore& core) noexcept
    : CSMTask (kType, "CTaskCollectMachineInformation"), m_Core (core)
{
}

CTaskCollectMachineInformation*
CTaskCollectMachineInformation::Create (const CPNS::DeviceID& chaiDevice, const CPG::CTransportAddress& address,
                                        std::uint16_t kind, std::uint16_t secondWord,
                                        CPNS::ICHAI_MachineInformationNotificationHandler* handler, CCHAICore& core,
                                        void* userPointer)
{
    auto* task = new (std::nothrow) CTaskCollectMachineInformation (core);
    if (task == nullptr)
        return nullptr;
    task->m_CHAIDevice = chaiDevice;
    task->m_Address = address;
    task->m_Kind = kind;
    task->m_SecondWord = secondWord;
    task->m_Handler = handler;
    // No remote device or target id is given: the machine is named by the address inside the
    // request.
    task->Start (nullptr, {}, &core.GetTaskManager(), userPointer, kTimeoutMs, kRetries, task);
    return task;
}

void CTaskCollectMachineInformation::OnTaskSendRequest()
{
    CPG::CCPContainerMessage container;
    CPG::CCPMessage_SM_MachineInformationRequest* request =
        container.AddSM_MachineInformationRequest (m_CHAIDevice, GetTransactionID(), m_CHAIDevice, m_Kind);
    if (request == nullptr)
    {
        Cancel();
        return;
    }
    request->SetAddress (m_Address);
    request->SetSecondWord (m_SecondWord);
    SendContainer (container);
}

void CTaskCollectMachineInformation::Tell (bool ok, const CPG::CCPMessage_SM_MachineInformationReply* reply)
{
    // Taking the handler out first keeps a cancel made from the callback from reporting again.
    auto* handler = m_Handler;
    m_Handler = nullptr;
    if (handler != nullptr)
        m_Core.GetCerbere().TimeCallback ([&] { handler->OnCHAI_MachineInformation (this, ok, reply); });
}

bool CTaskCollectMachineInformation::OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request& reply)
{
    // A reply of another type casts to null: the handler then hears a failure, the task still
    // completes and the result is false.
    const auto* information = dynamic_cast<const CPG::CCPMessage_SM_MachineInformationReply*> (&reply);
    Tell (information != nullptr, information);
    Complete();
    return information != nullptr;
}

void CTaskCollectMachineInformation::OnTaskCancel (bool notify)
{
    if (notify)
        Tell (false, nullptr);
    m_Handler = nullptr;
}

} // namespace CPCHAI
