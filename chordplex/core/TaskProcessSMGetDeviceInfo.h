#pragma once

#include "chordplex/core/BaseTaskProcess.h"

namespace CPG
{
class CCPMessage_SM_GetDeviceInfoRequest;
class CCPMessage_SM_GetDeviceInfoReply;
} // namespace CPG

namespace CPCHAI
{

// A device-information request served by a local device. A kind it cannot
// answer gets a reply without an item at once.
class CTaskProcessSMGetDeviceInfo : public CBaseTaskProcess
{
public:
    static constexpr std::uint16_t kType = 0x3101;

    // The task while it waits for its answer, else null.
    static CTaskProcessSMGetDeviceInfo* Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                                const CPG::CCPMessage_SM_GetDeviceInfoRequest& request);

protected:
    // Sends what the reply holds.
    void OnTaskCancel (bool notify) override;

private:
    CTaskProcessSMGetDeviceInfo (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                 const CPG::CCPMessage_SM_GetDeviceInfoRequest& request) noexcept;
    void AnswerAtOnce (CPG::CCPMessage_SM_GetDeviceInfoReply& reply,
                       const CPG::CCPMessage_SM_GetDeviceInfoRequest& request);
};

} // namespace CPCHAI
