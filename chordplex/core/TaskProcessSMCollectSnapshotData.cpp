/*
 * Answers one request for a block of a local device's setup data. Create makes the task, puts an
 * empty answer in m_Reply, starts the task and then asks the device, which may answer through
 * Reply during that call or later. Reply, a refusal and a cancel rebuild m_Reply from the stored
 * kind and reference, so the answer does not need the request object any more.
 */
#include "chordplex/core/TaskProcessSMCollectSnapshotData.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <algorithm>
#include <new>

namespace CPCHAI
{

CTaskProcessSMCollectSnapshotData::CTaskProcessSMCollectSnapshotData (
    CBaseLocalDevice& device, const CPNS::DeviceID& requester,
    const CPG::CCPMessage_SM_D_CollectSetupDataRequest& request) noexcept
    : CBaseTaskProcess (kType, "CTaskProcessSMCollectSnapshotData", device, requester, request.GetTransactionId()),
      m_Kind (request.GetKind()), m_Reference (request.GetReference())
{
}

CTaskProcessSMCollectSnapshotData*
CTaskProcessSMCollectSnapshotData::Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                           const CPG::CCPMessage_SM_D_CollectSetupDataRequest& request)
{
    auto* task = new (std::nothrow) CTaskProcessSMCollectSnapshotData (device, requester, request);
    if (task == nullptr)
        return nullptr;
    // What a reply made with nothing to say holds.
    task->m_Reply.AddSM_D_CollectSetupDataReply (device.GetIdentity(), requester, request.GetTransactionId(), 0, 0,
                                                 (std::uint8_t)request.GetKind(), request.GetReference(), 0, 0, false,
                                                 nullptr);
    task->StartServed();
    // The device is asked for at most kLongestBlock bytes: a request for 4096 becomes 1024, one
    // for 512 stays 512.
    const std::uint16_t longest = std::min (request.GetLongestBlock(), kLongestBlock);
    const bool handled = device.OnCollectSnapshotDataRequest (task->GetTransactionID(), request.GetKind(),
                                                              request.GetReference(), request.GetOffset(), longest);
    // When the device declines without having answered, status 1 is sent for it; the IsDone test
    // keeps a second answer from following one the device already gave.
    if (! handled && ! task->IsDone())
        task->Answer (1, 0, 0, 0, true, nullptr);
    return task->IsDone() ? nullptr : task;
}

void CTaskProcessSMCollectSnapshotData::Answer (std::uint8_t status, std::uint8_t blockFormat, std::uint32_t nextOffset,
                                                std::uint16_t length, bool lastBlock, const std::uint8_t* bytes)
{
    // Create has already put a reply in the container, so it is emptied first; otherwise it would
    // hold two.
    m_Reply.Clear();
    m_Reply.AddSM_D_CollectSetupDataReply (Device().GetIdentity(), GetRequester(), GetRequestID(), status, blockFormat,
                                           (std::uint8_t)m_Kind, m_Reference, nextOffset, length, lastBlock, bytes);
    // Qualified because the five-argument Reply of this class hides the base one.
    CBaseTaskProcess::Reply();
}

std::uint32_t CTaskProcessSMCollectSnapshotData::Reply (std::uint8_t blockFormat, std::uint32_t nextOffset,
                                                        std::uint16_t length, bool lastBlock, const std::uint8_t* bytes)
{
    Answer (0, blockFormat, nextOffset, length, lastBlock, bytes);
    return 0;
}

void CTaskProcessSMCollectSnapshotData::OnTaskCancel (bool)
{
    m_Reply.Clear();
    if (m_Reply.AddSM_D_CollectSetupDataReply (Device().GetIdentity(), GetRequester(), GetRequestID(), 2, 0,
                                               (std::uint8_t)m_Kind, m_Reference, 0, 0, true, nullptr) != nullptr)
        SendContainer (m_Reply);
}

} // namespace CPCHAI
