/*
 * Sends one block of setup data to a remote device and reports the outcome to a handler. Create
 * checks the block, starts the task and builds m_Request; OnTaskSendRequest sends it, and a reply
 * or a cancel with notify ends in Tell. Tell gives up m_Handler, so the handler is told once at
 * most.
 */
#include "chordplex/core/TaskRestoreSnapshotData.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_RestoreNotificationHandler.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <new>

namespace CPCHAI
{

CTaskRestoreSnapshotData::CTaskRestoreSnapshotData (CCHAICore& core) noexcept
    : CSMTask (kType, "CTaskRestoreSnapshotData"), m_Core (core)
{
}

CTaskRestoreSnapshotData* CTaskRestoreSnapshotData::Create (const CPNS::DeviceID& target, const CPNS::DeviceID& source,
                                                            std::uint8_t dataKind, std::uint32_t reference,
                                                            std::uint32_t offset, std::uint16_t length, bool lastBlock,
                                                            const std::uint8_t* bytes,
                                                            CPNS::IRemoteDevice_RestoreNotificationHandler* handler,
                                                            CCHAICore& core, void* userPointer)
{
    // Refuses a missing or empty block and one over kLongestBlock before a task exists.
    if (bytes == nullptr || length == 0 || length > kLongestBlock)
        return nullptr;
    auto* task = new (std::nothrow) CTaskRestoreSnapshotData (core);
    if (task == nullptr)
        return nullptr;
    task->m_Handler = handler;
    task->Start (nullptr, {}, &core.GetTaskManager(), userPointer, core.AreAsyncTimeoutsOn() ? kTimeoutMs : 0, 0, task);
    if (task->m_Request.AddSM_D_RestoreSetupDataRequest (core.GetCHAIGroups(), source, target, task->GetTransactionID(),
                                                         dataKind, reference, offset, length, lastBlock,
                                                         bytes) == nullptr)
    {
        // The handler is dropped before Complete, so the caller learns of the failure from the
        // null result alone.
        task->m_Handler = nullptr;
        task->Complete();
        return nullptr;
    }
    return task;
}

void CTaskRestoreSnapshotData::OnTaskSendRequest()
{
    SendContainer (m_Request);
}

void CTaskRestoreSnapshotData::Tell (std::uint8_t status, std::uint32_t reference, std::uint32_t offset)
{
    auto* handler = m_Handler;
    // Taken out before the call, so a cancel from inside the handler cannot report again.
    m_Handler = nullptr;
    if (handler != nullptr)
        m_Core.GetCerbere().TimeCallback ([&]
                                          { handler->OnRemoteDevice_RestoreResult (this, status, reference, offset); });
}

bool CTaskRestoreSnapshotData::OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request& reply)
{
    const auto* result = dynamic_cast<const CPG::CCPMessage_SM_D_RestoreSetupDataReply*> (&reply);
    // A reply of another type still ends the task: the handler gets kOtherReply with zeros and the
    // return value is false.
    if (result != nullptr)
        Tell (result->GetStatus(), result->GetReference(), result->GetOffset());
    else
        Tell (kOtherReply, 0, 0);
    Complete();
    return result != nullptr;
}

void CTaskRestoreSnapshotData::OnTaskCancel (bool notify)
{
    // Without notify the handler is dropped unheard; after a reply it is already null and Tell
    // does nothing.
    if (notify)
        Tell (kCancelled, 0, 0);
    m_Handler = nullptr;
}

} // namespace CPCHAI
