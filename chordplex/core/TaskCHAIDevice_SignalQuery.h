#pragma once

#include "chordplex/core/BaseTask.h"
#include "chordplex/core/IAsync.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{
class IRemoteDevice_ConnectedDevicesNotificationHandler;
class IRemoteDevice_SignalQueryNotificationHandler;
} // namespace CPNS

namespace CPCHAI
{

class CRemoteDevice;

// Asks a remote device something with a signal and waits for the answering
// signal: one answer, or a stream of answers ended by a final one, each
// answer restarting the time-out. CHAI thread or API lock held.
class CTaskCHAIDevice_SignalQuery : public CPG::CBaseTask, public CPNS::IAsync
{
public:
    static constexpr std::uint16_t kType = 0x1001;
    static constexpr std::uint16_t kQuery = 0x5201;
    static constexpr std::uint16_t kAnswer = 0x9202;
    static constexpr std::uint16_t kConnectedDevicesQuery = 0x5208;
    static constexpr std::uint16_t kConnectedDevice = 0x9209;
    static constexpr std::uint32_t kTimeoutMs = 500;

    static CTaskCHAIDevice_SignalQuery* Create (CRemoteDevice& device, std::uint16_t value,
                                                CPNS::IRemoteDevice_SignalQueryNotificationHandler* handler,
                                                void* userPointer);
    static CTaskCHAIDevice_SignalQuery*
    CreateConnectedDevicesQuery (CRemoteDevice& device, std::uint8_t withSubDevices,
                                 CPNS::IRemoteDevice_ConnectedDevicesNotificationHandler* handler, void* userPointer);
    ~CTaskCHAIDevice_SignalQuery() override;

    // Whether a received signal is this task's answer.
    bool Matches (const CPNS::DeviceID& sender, std::uint16_t code, std::uint16_t firstValue) const noexcept;
    void OnSignalAnswer (const CPNS::DeviceID& sender, std::uint16_t code, const std::uint16_t (&arguments)[4],
                         const CPNS::Endpoint& endpoint);
    void* GetUserPointer() override { return GetTaskUserPointer(); }

protected:
    void OnTaskSendRequest() override;
    void OnTaskCancel (bool notify) override;

private:
    explicit CTaskCHAIDevice_SignalQuery (CRemoteDevice& device) noexcept;
    bool StartQuery (void* userPointer);
    void TellEnd (bool ok, std::uint16_t first, std::uint16_t third);

    CRemoteDevice& m_Device;
    std::uint16_t m_Code = 0;
    std::uint16_t m_Arguments[4] = {};
    CPNS::IRemoteDevice_SignalQueryNotificationHandler* m_Single = nullptr;
    CPNS::IRemoteDevice_ConnectedDevicesNotificationHandler* m_Stream = nullptr;
    std::uint16_t m_ExpectedCode = 0;
    std::uint16_t m_ExpectedFirst = 0;
    bool m_CompareFirst = false;
    bool m_IsStream = false;
};

} // namespace CPCHAI
