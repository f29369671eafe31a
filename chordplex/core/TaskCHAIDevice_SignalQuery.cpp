/*
 * Sends one signal to a remote device and turns the signals that come back into handler calls. A
 * factory fills in the code, arguments and expected answer, then starts the task. OnSignalAnswer
 * does not check the sender itself, so a received signal has to pass Matches first; it ends the
 * task at a single answer or at a stream's closing signal. A notified cancel uses the same
 * TellEnd, so a handler hears of the end at most once.
 */
#include "chordplex/core/TaskCHAIDevice_SignalQuery.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_ConnectedDevicesNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_SignalQueryNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"

#include <new>

namespace CPCHAI
{

CTaskCHAIDevice_SignalQuery::CTaskCHAIDevice_SignalQuery (CRemoteDevice& device) noexcept
    : CBaseTask (kType, "CTaskCHAIDevice_SignalQuery"), m_Device (device)
{
    // The task keeps a plain reference to the device, so it holds a count on it until the
    // destructor releases it.
    m_Device.Acquire();
}

CTaskCHAIDevice_SignalQuery::~CTaskCHAIDevice_SignalQuery()
{
    m_Device.Release();
}

bool CTaskCHAIDevice_SignalQuery::StartQuery (void* userPointer)
{
    CCHAICore& core = m_Device.Core();
    // The time-out is 500 ms, or 0 when the core has async time-outs switched off.
    return Start (&m_Device, m_Device.GetAddress().deviceID, &core.GetTaskManager(), userPointer,
                  core.AreAsyncTimeoutsOn() ? kTimeoutMs : 0, 1, this);
}

CTaskCHAIDevice_SignalQuery*
CTaskCHAIDevice_SignalQuery::Create (CRemoteDevice& device, std::uint16_t value,
                                     CPNS::IRemoteDevice_SignalQueryNotificationHandler* handler, void* userPointer)
{
    auto* task = new (std::nothrow) CTaskCHAIDevice_SignalQuery (device);
    if (task == nullptr)
        return nullptr;
    task->m_Code = kQuery;
    task->m_Arguments[0] = value;
    task->m_Arguments[1] = 1;
    task->m_Single = handler;
    task->m_ExpectedCode = kAnswer;
    // The answer has to repeat the value: a query for 7 sends 7, 1, 0, 0 and takes only kAnswer
    // with 7 first, so queries for different values to one device stay apart.
    task->m_ExpectedFirst = value;
    task->m_CompareFirst = true;
    task->StartQuery (userPointer);
    return task;
}

CTaskCHAIDevice_SignalQuery* CTaskCHAIDevice_SignalQuery::CreateConnectedDevicesQuery (
    CRemoteDevice& device, std::uint8_t withSubDevices,
    CPNS::IRemoteDevice_ConnectedDevicesNotificationHandler* handler, void* userPointer)
{
    auto* task = new (std::nothrow) CTaskCHAIDevice_SignalQuery (device);
    if (task == nullptr)
        return nullptr;
    task->m_Code = kConnectedDevicesQuery;
    task->m_Arguments[0] = withSubDevices;
    task->m_Stream = handler;
    // The first value is not compared here, since it tells a found device (1) from the end of the
    // stream.
    task->m_ExpectedCode = kConnectedDevice;
    task->m_IsStream = true;
    task->StartQuery (userPointer);
    return task;
}

bool CTaskCHAIDevice_SignalQuery::Matches (const CPNS::DeviceID& sender, std::uint16_t code,
                                           std::uint16_t firstValue) const noexcept
{
    return ! IsDone() && code == m_ExpectedCode && (! m_CompareFirst || firstValue == m_ExpectedFirst) &&
           sender == m_Device.GetAddress().deviceID;
}

void CTaskCHAIDevice_SignalQuery::OnTaskSendRequest()
{
    // A lost signal ends by time-out.
    m_Device.Core().GetCHAIDevice().SendSignal (m_Device.GetAddress().deviceID, m_Code, m_Arguments[0], m_Arguments[1],
                                                m_Arguments[2], m_Arguments[3], {}, {});
}

void CTaskCHAIDevice_SignalQuery::TellEnd (bool ok, std::uint16_t first, std::uint16_t third)
{
    // Both handlers are cleared before the call, so a callback that cancels the task cannot make
    // it report twice. The lambda borrows these locals, so it must run before TimeCallback
    // returns.
    auto* single = m_Single;
    auto* stream = m_Stream;
    m_Single = nullptr;
    m_Stream = nullptr;
    m_Device.Core().GetCerbere().TimeCallback (
        [&]
        {
            if (single != nullptr)
                single->OnRemoteDevice_SignalAnswer (this, ok, first, third);
            // A stream handler gets the same call whether the stream closed normally or was
            // cancelled.
            if (stream != nullptr)
                stream->OnRemoteDevice_ConnectedDevice (this, false, {}, {});
        });
}

void CTaskCHAIDevice_SignalQuery::OnSignalAnswer (const CPNS::DeviceID& sender, std::uint16_t code,
                                                  const std::uint16_t (&arguments)[4], const CPNS::Endpoint& endpoint)
{
    if (! m_IsStream && code == kAnswer)
    {
        TellEnd (true, arguments[0], arguments[2]);
    }
    else if (m_IsStream && code == kConnectedDevice && arguments[0] == 1)
    {
        // The handler stays set, as more devices may follow.
        if (auto* stream = m_Stream)
            m_Device.Core().GetCerbere().TimeCallback (
                [&] { stream->OnRemoteDevice_ConnectedDevice (this, true, sender, endpoint); });
        RestartTimeout();
        return;
    }
    else if (m_IsStream && code == kConnectedDevice)
    {
        TellEnd (false, 0, 0);
    }
    // A code that no branch takes ends the task too, without telling a handler.
    m_Single = nullptr;
    m_Stream = nullptr;
    Complete();
}

void CTaskCHAIDevice_SignalQuery::OnTaskCancel (bool notify)
{
    if (notify)
        TellEnd (false, 0, 0);
    m_Single = nullptr;
    m_Stream = nullptr;
}

} // namespace CPCHAI
