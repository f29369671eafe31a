#pragma once

#include "chordplex/core/BaseTask.h"

namespace CPNS
{
class IRemoteDevice_NotificationHandler;
}

namespace CPCHAI
{

class CRemoteDevice;

// Tells the handler of ICHAI CreateRemoteDevice about a device the CHAI
// already knows on the next pass, never inside the call. Also when every task
// is dropped: the handler then hears that the device is not valid.
class CTaskRemoteDeviceDelayedNotification : public CPG::CBaseTask
{
public:
    static constexpr std::uint16_t kType = 0x1002;

    // Acquires the device; null when the task cannot be made.
    static CTaskRemoteDeviceDelayedNotification*
    Create (CRemoteDevice& device, CPNS::IRemoteDevice_NotificationHandler* handler, CPG::CTaskManager& tasks);
    ~CTaskRemoteDeviceDelayedNotification() override;

protected:
    void OnTaskSendRequest() override;
    void OnTaskCancel (bool notify) override;

private:
    CTaskRemoteDeviceDelayedNotification (CRemoteDevice& device,
                                          CPNS::IRemoteDevice_NotificationHandler* handler) noexcept;
    void Tell (bool valid);

    CRemoteDevice& m_Device;
    CPNS::IRemoteDevice_NotificationHandler* m_Handler;
};

} // namespace CPCHAI
