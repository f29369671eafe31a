/*
 * Fetches one block of a device's setup data: the request names the kind, reference, offset and
 * greatest length, and the reply's content goes to the handler. Each task asks for a single block;
 * the next offset and last-block mark let the handler's owner go on with another task. A bad
 * status, a wrong reply type and a notified cancel all reach the handler as a failure with zero
 * values.
 */
#include "chordplex/core/TaskCollectSnapshotData.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_SnapshotNotificationHandler.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <new>

namespace CPCHAI
{

CTaskCollectSnapshotData::CTaskCollectSnapshotData (CCHAICore& core) noexcept
    : CSMTask (kType, "CTaskCollectSnapshotData"), m_Core (core)
{
}

CTaskCollectSnapshotData* CTaskCollectSnapshotData::Create (const CPNS::DeviceID& target, const CPNS::DeviceID& source,
                                                            std::uint32_t dataKind, std::uint32_t reference,
                                                            std::uint32_t offset, std::uint16_t longest,
                                                            CPNS::IRemoteDevice_SnapshotNotificationHandler* handler,
                                                            CCHAICore& core, void* userPointer)
{
    auto* task = new (std::nothrow) CTaskCollectSnapshotData (core);
    if (task == nullptr)
        return nullptr;
    task->m_Target = target;
    task->m_Source = source;
    task->m_DataKind = dataKind;
    task->m_Reference = reference;
    task->m_Offset = offset;
    task->m_Longest = longest;
    task->m_Handler = handler;
    // The time-out is 20 seconds, or 0 when the core has async time-outs switched off.
    task->Start (nullptr, {}, &core.GetTaskManager(), userPointer, core.AreAsyncTimeoutsOn() ? kTimeoutMs : 0, 0, task);
    return task;
}

void CTaskCollectSnapshotData::OnTaskSendRequest()
{
    CPG::CCPContainerMessage container;
    // The request carries the kind in 16 bits, so 0x10002 would go out as 2.
    if (container.AddSM_D_CollectSetupDataRequest (m_Core.GetCHAIGroups(), m_Source, m_Target, GetTransactionID(),
                                                   (std::uint16_t)m_DataKind, m_Reference, m_Offset,
                                                   m_Longest) == nullptr)
    {
        Cancel();
        return;
    }
    SendContainer (container);
}

void CTaskCollectSnapshotData::TellFailure()
{
    auto* handler = m_Handler;
    m_Handler = nullptr;
    if (handler != nullptr)
        m_Core.GetCerbere().TimeCallback (
            [&] { handler->OnRemoteDevice_SnapshotData (this, false, 0, 0, 0, 0, 0, false, nullptr); });
}

bool CTaskCollectSnapshotData::OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request& reply)
{
    const auto* block = dynamic_cast<const CPG::CCPMessage_SM_D_CollectSetupDataReply*> (&reply);
    // The cast gives null for any other reply type, so this is tested before the status is read.
    if (block == nullptr || block->GetStatus() != 0)
    {
        TellFailure();
    }
    else if (auto* handler = m_Handler)
    {
        m_Handler = nullptr;
        const std::vector<std::uint8_t>& data = block->GetData();
        m_Core.GetCerbere().TimeCallback (
            [&]
            {
                // The handler gets a pointer into the block's data, not its own copy, and null
                // with length 0 for an empty block.
                handler->OnRemoteDevice_SnapshotData (
                    this, true, block->GetFormat(), block->GetKind(), block->GetReference(), block->GetNextOffset(),
                    (std::uint16_t)data.size(), block->IsLastBlock(), data.empty() ? nullptr : data.data());
            });
    }
    Complete();
    // Tells only whether the type was right: a block with a non-zero status is a failure to the
    // handler but still gives true.
    return block != nullptr;
}

void CTaskCollectSnapshotData::OnTaskCancel (bool notify)
{
    if (notify)
        TellFailure();
    m_Handler = nullptr;
}

} // namespace CPCHAI
