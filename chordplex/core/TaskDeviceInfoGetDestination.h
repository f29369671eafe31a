#pragma once

#include "chordplex/core/IRemoteDevice_NotificationHandler2.h"
#include "chordplex/core/TaskGetDeviceInfo.h"
#include "chordplex/runtime/Endpoint.h"

namespace CPNS
{
class IRemoteDevice_DestinationDeviceNotificationHandler;
class IRemoteDevice_DestinationNotificationHandler;
} // namespace CPNS

namespace CPCHAI
{

// One destination (or recording destination) of a remote device's output. With a destination-device
// handler a reachable destination's own device is asked for its identity before the handler hears it.
// Exactly one handler is set. CHAI thread or API lock held.
class CTaskDeviceInfoGetDestination : public CPG::CTaskGetDeviceInfo, public CPNS::IRemoteDevice_NotificationHandler2
{
public:
    static constexpr std::uint16_t kType = 0x2007;
    static constexpr std::uint32_t kWord = 0x1E1005;
    static constexpr std::uint16_t kDestinationKind = 0x605;
    static constexpr std::uint16_t kRecordingDestinationKind = 0x606;

    static CTaskDeviceInfoGetDestination* Create (CRemoteDevice& device, bool recording, std::uint16_t output,
                                                  std::uint16_t index,
                                                  CPNS::IRemoteDevice_DestinationNotificationHandler* destination,
                                                  CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* withDevice,
                                                  void* userPointer);
    // Releases a destination device still asked.
    ~CTaskDeviceInfoGetDestination() override;

    // The destination device's identity.
    void OnRemoteDevice_Identity (CPNS::IRemoteDevice* device, bool valid, const CPNS::UTF8String& name,
                                  const CPNS::UTF8String& machineName) override;

protected:
    bool OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply) override;
    void OnTaskCancel (bool notify) override;

private:
    using CTaskGetDeviceInfo::CTaskGetDeviceInfo;
    bool Recording() const noexcept { return GetRequest().kind == kRecordingDestinationKind; }
    void Fail();
    void TellDevice (CPNS::IRemoteDevice* device, const CPNS::UTF8String& name, const CPNS::UTF8String& machineName);

    CPNS::IRemoteDevice_DestinationNotificationHandler* m_Destination = nullptr;
    CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* m_WithDevice = nullptr;
    CPNS::Endpoint m_Found;
    bool m_Unreachable = false;
    CRemoteDevice* m_Pending = nullptr;
};

} // namespace CPCHAI
