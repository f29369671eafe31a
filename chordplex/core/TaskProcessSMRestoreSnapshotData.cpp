/*
 * Serves one request to restore a block of setup data on a local device. Create starts the task,
 * passes the block on and sends kRefused if the device declines without answering; otherwise the
 * device calls Reply during that call or later. The answers are built by Fill, and only Reply
 * echoes the request's reference, the others carry 0.
 */
#include "chordplex/core/TaskProcessSMRestoreSnapshotData.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <new>

namespace CPCHAI
{

CTaskProcessSMRestoreSnapshotData::CTaskProcessSMRestoreSnapshotData (
    CBaseLocalDevice& device, const CPNS::DeviceID& requester,
    const CPG::CCPMessage_SM_D_RestoreSetupDataRequest& request) noexcept
    : CBaseTaskProcess (kType, "CTaskProcessSMRestoreSnapshotData", device, requester, request.GetTransactionId()),
      m_Reference (request.GetReference())
{
}

CTaskProcessSMRestoreSnapshotData*
CTaskProcessSMRestoreSnapshotData::Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                           const CPG::CCPMessage_SM_D_RestoreSetupDataRequest& request)
{
    auto* task = new (std::nothrow) CTaskProcessSMRestoreSnapshotData (device, requester, request);
    if (task == nullptr)
        return nullptr;
    task->Fill (0, 0, 0);
    task->StartServed();
    const std::vector<std::uint8_t>& data = request.GetData();
    // The block's length is what it carries, never more than the network said.
    const std::uint16_t length = (std::uint16_t) (data.size() > 0xFFFF ? 0xFFFF : data.size());
    const bool handled =
        device.OnRestoreSnapshotDataRequest (task->GetTransactionID(), request.GetKind(), request.GetReference(),
                                             request.GetOffset(), length, request.IsLastBlock(), data.data());
    if (! handled && ! task->IsDone() && task->Fill (kRefused, 0, 0))
        task->CBaseTaskProcess::Reply();
    return task->IsDone() ? nullptr : task;
}

bool CTaskProcessSMRestoreSnapshotData::Fill (std::uint8_t status, std::uint32_t reference, std::uint32_t offset)
{
    // Drops the reply put in earlier, so the container does not hold two; false means the new one
    // could not be added, and the callers that send then skip it.
    m_Reply.Clear();
    return m_Reply.AddSM_D_RestoreSetupDataReply (Device().GetIdentity(), GetRequester(), GetRequestID(), status,
                                                  reference, offset) != nullptr;
}

std::uint32_t CTaskProcessSMRestoreSnapshotData::Reply (std::uint8_t status, std::uint32_t offset)
{
    // The result is 0 even when no reply could be built.
    if (Fill (status, m_Reference, offset))
        CBaseTaskProcess::Reply();
    return 0;
}

void CTaskProcessSMRestoreSnapshotData::OnTaskCancel (bool)
{
    if (Fill (kTimedOut, 0, 0))
        SendContainer (m_Reply);
}

} // namespace CPCHAI
