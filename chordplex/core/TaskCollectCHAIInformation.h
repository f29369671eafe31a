#pragma once

#include "chordplex/core/BaseTask.h"
#include "chordplex/core/IAsync.h"
#include "chordplex/runtime/DeviceID.h"

#include <cstdint>

namespace CPNS
{
class IRemoteDevice_CHAIInformationNotificationHandler;
}

namespace CPCHAI
{

class CAppCHAIInformationMessage;
class CCHAICore;
class CRemoteDevice;

// Asks another CHAI for one piece of its diagnostic information with a CHAI
// information message; its reply reaches the task through the diagnostics
// monitor. Resent four times. CHAI thread or API lock held.
class CTaskCollectCHAIInformation : public CPG::CBaseTask, public CPNS::IAsync
{
public:
    static constexpr std::uint16_t kType = 0x1000;
    static constexpr std::uint32_t kTimeoutMs = 2000;
    static constexpr std::uint32_t kRetries = 4;
    static constexpr std::uint16_t kRequestContainerHeader = 0x3744;

    // Owned by the remote device it asks; null when the task cannot be made.
    static CTaskCollectCHAIInformation* Create (CRemoteDevice& device, const CPNS::DeviceID& source, std::uint16_t type,
                                                std::uint16_t value,
                                                CPNS::IRemoteDevice_CHAIInformationNotificationHandler* handler,
                                                void* userPointer);
    // The reply with this task's request id: the handler hears it, the task completes.
    void OnCHAIInformationReply (const CAppCHAIInformationMessage& reply);
    void* GetUserPointer() override { return GetTaskUserPointer(); }

protected:
    void OnTaskSendRequest() override;
    void OnTaskCancel (bool notify) override;

private:
    explicit CTaskCollectCHAIInformation (CCHAICore& core) noexcept;
    void Tell (bool ok, const CAppCHAIInformationMessage* reply);

    CCHAICore& m_Core;
    CPNS::DeviceID m_Source;
    std::uint16_t m_Type = 0;
    std::uint16_t m_Value = 0;
    CPNS::IRemoteDevice_CHAIInformationNotificationHandler* m_Handler = nullptr;
};

} // namespace CPCHAI
