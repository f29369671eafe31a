/*
 * Asks a remote device for one property and hands the answer to a handler as text or as data.
 * Create builds the request and starts the task; OnGetDeviceInfoReply later picks the handler call
 * by the description word. An unfit reply and a cancel with notice end in the same failure call.
 * Both outcomes go through TakeHandler, so the handler hears at most once.
 */
#include "chordplex/core/TaskDeviceInfoGetProperty.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_PropertyNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"

#include <new>

namespace CPCHAI
{

CTaskDeviceInfoGetProperty*
CTaskDeviceInfoGetProperty::Create (CRemoteDevice& device, std::uint32_t propertyKind, std::uint16_t index,
                                    CPNS::IRemoteDevice_PropertyNotificationHandler* handler, void* userPointer)
{
    Request request;
    request.kind = propertyKind == 5 ? 0x128 : 0x328;
    request.p1 = index;
    request.p2 = (std::uint16_t)propertyKind;
    auto* task =
        new (std::nothrow) CTaskDeviceInfoGetProperty (kType, "CTaskDeviceInfoGetProperty", device.Core(), request);
    if (task == nullptr)
        return nullptr;
    // Set before Start, because from then on a reply or a cancel may need it.
    task->m_Handler = handler;
    task->Start (device, userPointer);
    return task;
}

// Clears the member before the handler is called, so a cancel arriving from inside that call finds
// null and stays silent.
CPNS::IRemoteDevice_PropertyNotificationHandler* CTaskDeviceInfoGetProperty::TakeHandler() noexcept
{
    CPNS::IRemoteDevice_PropertyNotificationHandler* handler = m_Handler;
    m_Handler = nullptr;
    return handler;
}

void CTaskDeviceInfoGetProperty::TellFailure()
{
    if (auto* handler = TakeHandler())
        Core().GetCerbere().TimeCallback ([&]
                                          { handler->OnRemoteDevice_PropertyText (this, false, GetRequest().p1, {}); });
}

bool CTaskDeviceInfoGetProperty::OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply)
{
    // A null reply counts as word 0, which matches neither constant and so ends as a failure.
    const std::uint32_t word = reply != nullptr ? reply->GetDescription() : 0;
    if (word != kTextWord && word != kDataWord)
    {
        TellFailure();
        return true;
    }
    if (auto* handler = TakeHandler())
        Core().GetCerbere().TimeCallback (
            [&]
            {
                if (word == kTextWord)
                    handler->OnRemoteDevice_PropertyText (this, true, reply->GetNumber (1), reply->GetText (1));
                else
                    handler->OnRemoteDevice_PropertyData (this, true, reply->GetNumber (1), reply->GetData64());
            });
    return true;
}

void CTaskDeviceInfoGetProperty::OnTaskCancel (bool notify)
{
    if (notify)
        TellFailure();
    m_Handler = nullptr;
}

} // namespace CPCHAI
