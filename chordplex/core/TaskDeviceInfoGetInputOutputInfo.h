#pragma once

#include "chordplex/core/TaskGetDeviceInfo.h"

namespace CPNS
{
class IRemoteDevice_InputInfoNotificationHandler;
class IRemoteDevice_OutputInfoNotificationHandler;
} // namespace CPNS

namespace CPCHAI
{

// The description of one of a remote device's inputs or outputs, found by a
// lookup mode: 1 first, 2 next after the number, 3 previous before it, 4 last,
// 5 the number itself. Exactly one of the two handlers is set.
class CTaskDeviceInfoGetInputOutputInfo : public CPG::CTaskGetDeviceInfo
{
public:
    static constexpr std::uint16_t kType = 0x2005;
    static constexpr std::uint32_t kInputWord = 0x10022104;
    static constexpr std::uint32_t kOutputWord = 0x10024303;

    // The info kind of a lookup mode; 0 for a mode outside 1..5.
    static std::uint16_t KindOf (bool output, std::uint32_t mode) noexcept;
    // Null for a mode outside 1..5.
    static CTaskDeviceInfoGetInputOutputInfo* Create (CRemoteDevice& device, std::uint32_t mode, std::uint16_t number,
                                                      CPNS::IRemoteDevice_InputInfoNotificationHandler* input,
                                                      CPNS::IRemoteDevice_OutputInfoNotificationHandler* output,
                                                      void* userPointer);

protected:
    bool OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply) override;
    void OnTaskCancel (bool notify) override;

private:
    using CTaskGetDeviceInfo::CTaskGetDeviceInfo;
    void Tell (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply);
    CPNS::IRemoteDevice_InputInfoNotificationHandler* m_Input = nullptr;
    CPNS::IRemoteDevice_OutputInfoNotificationHandler* m_Output = nullptr;
};

} // namespace CPCHAI
