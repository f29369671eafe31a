/*
 * Reports a remote device to its handler from a later task pass rather than from the caller's
 * stack. The pass reports the device's validity and completes the task; a cancel reports false
 * instead.
 */
#include "chordplex/core/TaskRemoteDeviceDelayedNotification.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"

#include <new>

namespace CPCHAI
{

CTaskRemoteDeviceDelayedNotification::CTaskRemoteDeviceDelayedNotification (
    CRemoteDevice& device, CPNS::IRemoteDevice_NotificationHandler* handler) noexcept
    : CBaseTask (kType, "CTaskRemoteDeviceDelayedNotification"), m_Device (device), m_Handler (handler)
{
    // Held until the destructor releases it, since the task keeps a bare reference to the device.
    m_Device.Acquire();
}

CTaskRemoteDeviceDelayedNotification::~CTaskRemoteDeviceDelayedNotification()
{
    m_Device.Release();
}

CTaskRemoteDeviceDelayedNotification*
CTaskRemoteDeviceDelayedNotification::Create (CRemoteDevice& device, CPNS::IRemoteDevice_NotificationHandler* handler,
                                              CPG::CTaskManager& tasks)
{
    auto* task = new (std::nothrow) CTaskRemoteDeviceDelayedNotification (device, handler);
    if (task != nullptr)
        task->Start (nullptr, {}, &tasks, nullptr, 2000, 4, nullptr);
    return task;
}

void CTaskRemoteDeviceDelayedNotification::Tell (bool valid)
{
    // Cleared before the callback, so the handler hears once at most, even if a cancel follows or
    // comes from inside it.
    CPNS::IRemoteDevice_NotificationHandler* handler = m_Handler;
    m_Handler = nullptr;
    if (handler != nullptr)
        m_Device.Core().GetCerbere().TimeCallback ([&] { handler->OnRemoteDevice_Ready (&m_Device, valid); });
}

void CTaskRemoteDeviceDelayedNotification::OnTaskSendRequest()
{
    // Validity is read now, not when the task was made.
    Tell (m_Device.IsValid());
    Complete();
}

void CTaskRemoteDeviceDelayedNotification::OnTaskCancel (bool)
{
    Tell (false);
}

} // namespace CPCHAI
