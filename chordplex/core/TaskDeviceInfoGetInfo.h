#pragma once

#include "chordplex/core/TaskGetDeviceInfo.h"

namespace CPCHAI
{

// A remote device's identity request: kind 0x302, the endpoint number asked
// for and mode 0 (the device), 1 (an output) or 2 (an input). The device
// itself hears the outcome.
class CTaskDeviceInfoGetInfo : public CPG::CTaskGetDeviceInfo
{
public:
    static constexpr std::uint16_t kType = 0x2006;
    static constexpr std::uint32_t kWord = 0x1F302;

    // Started, not yet sent; null when it cannot be made.
    static CTaskDeviceInfoGetInfo* Create (CRemoteDevice& device, std::uint16_t mode);

protected:
    bool OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply) override;
    void OnTaskCancel (bool notify) override;

private:
    CTaskDeviceInfoGetInfo (CCHAICore& core, const Request& request, CRemoteDevice& device) noexcept;
    CRemoteDevice& m_Device;
    bool m_Told = false;
};

} // namespace CPCHAI
