#pragma once

#include "chordplex/core/IAsync.h"
#include "chordplex/core/SMTask.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"

#include <cstdint>

namespace CPCHAI
{
class CCHAICore;
class CRemoteDevice;
} // namespace CPCHAI

namespace CPG
{

class CCPMessage_SM_GetDeviceInfoReply;

// One question to a remote device, asked with a GetDeviceInfo request and
// answered by one reply whose description word says what it holds. Each kind
// of question is a subclass that checks the word and tells its handler once.
// CHAI thread or API lock held.
class CTaskGetDeviceInfo : public CSMTask, public CPNS::IAsync
{
public:
    static constexpr std::uint32_t kTimeoutMs = 2000;
    static constexpr std::uint32_t kRetries = 2;

    struct Request
    {
        std::uint16_t kind = 0;
        std::uint16_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
        CPNS::SectionID section;
        CPNS::ParameterID parameter;
        CPNS::ControllerID controller;
    };

    CTaskGetDeviceInfo (std::uint16_t type, const char* name, CPCHAI::CCHAICore& core, const Request& request) noexcept;
    // Adds the time to its remote device's request statistics.
    ~CTaskGetDeviceInfo() override;

    // Owned by the device it asks; time-out only with the core's asynchronous time-outs on.
    bool Start (CPCHAI::CRemoteDevice& device, void* userPointer);
    bool OnTaskReply (const CCPMessage_Generic_Reply_Request& reply) override;
    void* GetUserPointer() override { return GetTaskUserPointer(); }
    const Request& GetRequest() const noexcept { return m_Request; }

protected:
    // The reply, or null for one of another kind: true when the task is finished.
    virtual bool OnGetDeviceInfoReply (const CCPMessage_SM_GetDeviceInfoReply* reply) = 0;
    void OnTaskSendRequest() override;
    CPCHAI::CCHAICore& Core() const noexcept { return m_Core; }
    // Destination tasks keep out of the device's statistics.
    bool m_CountsInStatistics = true;

private:
    CPCHAI::CCHAICore& m_Core;
    Request m_Request;
    CPNS::DeviceID m_Source;
    CPCHAI::CRemoteDevice* m_Device = nullptr;
};

} // namespace CPG
