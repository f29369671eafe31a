#pragma once

#include "chordplex/core/BaseTask.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/DeviceID.h"

#include <cstdint>

namespace CPCHAI
{

class CBaseLocalDevice;
class CCHAICore;

// A request another device sent to one of the CHAI's local devices, kept
// until it is answered, once, whether the answer comes at once, later or
// never (a time-out answers with what the reply holds). CHAI thread or API
// lock held.
class CBaseTaskProcess : public CPG::CBaseTask
{
public:
    static constexpr std::uint32_t kTimeoutMs = 2000;
    static constexpr std::uint32_t kNoReplyWarningMs = 60001;

    // Sends the reply and completes; 0, or 9 when the task is not a served one.
    static std::uint32_t SendReply (CPG::CBaseTask* task);
    void Reply();

    const CPNS::DeviceID& GetRequester() const noexcept { return m_Requester; }
    std::uint16_t GetRequestID() const noexcept { return m_RequestID; }

protected:
    CBaseTaskProcess (std::uint16_t type, const char* name, CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                      std::uint16_t requestID) noexcept;
    // Owned by the device and aimed at it, so that its removal ends the task.
    bool StartServed();
    void OnTaskSendRequest() override {}
    void OnTaskProcess (std::uint32_t elapsedMs) override;

    CCHAICore& Core() const noexcept { return m_Core; }
    CBaseLocalDevice& Device() const noexcept { return m_Device; }
    CPG::CCPContainerMessage m_Reply;

private:
    CCHAICore& m_Core;
    CBaseLocalDevice& m_Device;
    const CPNS::DeviceID m_Requester;
    const std::uint16_t m_RequestID;
};

} // namespace CPCHAI
