#pragma once

#include "chordplex/core/IAsync.h"
#include "chordplex/core/SMTask.h"
#include "chordplex/runtime/DeviceID.h"

#include <cstdint>

namespace CPNS
{
class IRemoteDevice_SnapshotNotificationHandler;
}

namespace CPCHAI
{

class CCHAICore;

// Asks a remote device for one block of its setup data. No retry; a device
// loss does not end it (its target is left null). CHAI thread or API lock held.
class CTaskCollectSnapshotData : public CPG::CSMTask, public CPNS::IAsync
{
public:
    static constexpr std::uint16_t kType = 0x2009;
    static constexpr std::uint32_t kTimeoutMs = 20000;

    static CTaskCollectSnapshotData* Create (const CPNS::DeviceID& target, const CPNS::DeviceID& source,
                                             std::uint32_t dataKind, std::uint32_t reference, std::uint32_t offset,
                                             std::uint16_t longest,
                                             CPNS::IRemoteDevice_SnapshotNotificationHandler* handler, CCHAICore& core,
                                             void* userPointer);
    bool OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request& reply) override;
    void* GetUserPointer() override { return GetTaskUserPointer(); }

protected:
    void OnTaskSendRequest() override;
    void OnTaskCancel (bool notify) override;

private:
    CTaskCollectSnapshotData (CCHAICore& core) noexcept;
    void TellFailure();

    CCHAICore& m_Core;
    CPNS::DeviceID m_Target;
    CPNS::DeviceID m_Source;
    std::uint32_t m_DataKind = 0;
    std::uint32_t m_Reference = 0;
    std::uint32_t m_Offset = 0;
    std::uint16_t m_Longest = 0;
    CPNS::IRemoteDevice_SnapshotNotificationHandler* m_Handler = nullptr;
};

} // namespace CPCHAI
