#pragma once

#include "chordplex/core/IAsync.h"
#include "chordplex/core/SMTask.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/DeviceID.h"

#include <cstdint>

namespace CPNS
{
class IRemoteDevice_RestoreNotificationHandler;
}

namespace CPCHAI
{

class CCHAICore;

// Pushes one block of setup data to a remote device. The request is built
// once, with the transaction id given at start; no retry. CHAI thread or API lock held.
class CTaskRestoreSnapshotData : public CPG::CSMTask, public CPNS::IAsync
{
public:
    static constexpr std::uint16_t kType = 0x2002;
    static constexpr std::uint32_t kTimeoutMs = 20000;
    static constexpr std::uint16_t kLongestBlock = 1024;
    static constexpr std::uint8_t kOtherReply = 1;
    static constexpr std::uint8_t kCancelled = 14;

    // Null for an empty block or one of more than 1024 bytes, sending nothing.
    static CTaskRestoreSnapshotData* Create (const CPNS::DeviceID& target, const CPNS::DeviceID& source,
                                             std::uint8_t dataKind, std::uint32_t reference, std::uint32_t offset,
                                             std::uint16_t length, bool lastBlock, const std::uint8_t* bytes,
                                             CPNS::IRemoteDevice_RestoreNotificationHandler* handler, CCHAICore& core,
                                             void* userPointer);
    bool OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request& reply) override;
    void* GetUserPointer() override { return GetTaskUserPointer(); }

protected:
    void OnTaskSendRequest() override;
    void OnTaskCancel (bool notify) override;

private:
    explicit CTaskRestoreSnapshotData (CCHAICore& core) noexcept;
    void Tell (std::uint8_t status, std::uint32_t reference, std::uint32_t offset);

    CCHAICore& m_Core;
    CPG::CCPContainerMessage m_Request;
    CPNS::IRemoteDevice_RestoreNotificationHandler* m_Handler = nullptr;
};

} // namespace CPCHAI
