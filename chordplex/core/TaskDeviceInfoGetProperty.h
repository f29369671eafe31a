/*
 * Declares the task that fetches one property of a remote device for a handler. It adds the
 * handler and the two accepted description words to the general device-info question, from which
 * it inherits the request and the sending.
 */
#pragma once

#include "chordplex/core/TaskGetDeviceInfo.h"

namespace CPNS
{
class IRemoteDevice_PropertyNotificationHandler;
}

namespace CPCHAI
{

// One property of a remote device: kind 0x128 for property kind 5, else 0x328.
class CTaskDeviceInfoGetProperty : public CPG::CTaskGetDeviceInfo
{
public:
    static constexpr std::uint16_t kType = 0x200C;
    static constexpr std::uint32_t kTextWord = 0x20116;
    static constexpr std::uint32_t kDataWord = 0x820017;

    static CTaskDeviceInfoGetProperty* Create (CRemoteDevice& device, std::uint32_t propertyKind, std::uint16_t index,
                                               CPNS::IRemoteDevice_PropertyNotificationHandler* handler,
                                               void* userPointer);

protected:
    bool OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply) override;
    void OnTaskCancel (bool notify) override;

private:
    using CTaskGetDeviceInfo::CTaskGetDeviceInfo;
    CPNS::IRemoteDevice_PropertyNotificationHandler* TakeHandler() noexcept;
    void TellFailure();
    // Not owned here; null once the handler has been told or dropped.
    CPNS::IRemoteDevice_PropertyNotificationHandler* m_Handler = nullptr;
};

} // namespace CPCHAI
