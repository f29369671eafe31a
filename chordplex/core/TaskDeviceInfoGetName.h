/*
 * Declares the task that asks a remote device for a single name and reports it, or the failure, to
 * one handler.
 */
#pragma once

#include "chordplex/core/TaskGetDeviceInfo.h"

namespace CPNS
{
class IRemoteDevice_NameNotificationHandler;
}

namespace CPCHAI
{

// One of a remote device's names (kind 0x101, the name index).
class CTaskDeviceInfoGetName : public CPG::CTaskGetDeviceInfo
{
public:
    static constexpr std::uint16_t kType = 0x2004;
    // The description a reply must carry to be taken as a name.
    static constexpr std::uint32_t kWord = 0x20101;

    static CTaskDeviceInfoGetName* Create (CRemoteDevice& device, std::uint16_t nameIndex,
                                           CPNS::IRemoteDevice_NameNotificationHandler* handler, void* userPointer);

protected:
    bool OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply) override;
    void OnTaskCancel (bool notify) override;

private:
    using CTaskGetDeviceInfo::CTaskGetDeviceInfo;
    // Clears m_Handler before calling it, so a second call reports nothing.
    void Tell (bool ok, const CPNS::UTF8String& name);
    CPNS::IRemoteDevice_NameNotificationHandler* m_Handler = nullptr;
};

} // namespace CPCHAI
