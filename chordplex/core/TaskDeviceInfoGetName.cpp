/*
 * Fetches one name of a remote device, chosen by its index, and passes it to a handler. Replies
 * and cancels both end in Tell, which drops the handler before calling it, so at most one result
 * is delivered.
 */
#include "chordplex/core/TaskDeviceInfoGetName.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_NameNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"

#include <new>

namespace CPCHAI
{

CTaskDeviceInfoGetName* CTaskDeviceInfoGetName::Create (CRemoteDevice& device, std::uint16_t nameIndex,
                                                        CPNS::IRemoteDevice_NameNotificationHandler* handler,
                                                        void* userPointer)
{
    Request request;
    request.kind = 0x101;
    request.p1 = nameIndex;
    auto* task = new (std::nothrow) CTaskDeviceInfoGetName (kType, "CTaskDeviceInfoGetName", device.Core(), request);
    if (task == nullptr)
        return nullptr;
    task->m_Handler = handler;
    task->Start (device, userPointer);
    return task;
}

void CTaskDeviceInfoGetName::Tell (bool ok, const CPNS::UTF8String& name)
{
    CPNS::IRemoteDevice_NameNotificationHandler* handler = m_Handler;
    m_Handler = nullptr;
    // The lambda refers to locals, so it has to run before TimeCallback returns. The index passed
    // on is the one asked for, on failure too.
    if (handler != nullptr)
        Core().GetCerbere().TimeCallback ([&] { handler->OnRemoteDevice_Name (this, ok, GetRequest().p1, name); });
}

bool CTaskDeviceInfoGetName::OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply)
{
    // An empty name counts as a failure, just like a null reply or one with another description.
    const bool ok = reply != nullptr && reply->GetDescription() == kWord && ! reply->GetText (1).IsEmpty();
    Tell (ok, ok ? reply->GetText (1) : CPNS::UTF8String());
    return true;
}

void CTaskDeviceInfoGetName::OnTaskCancel (bool notify)
{
    if (notify)
        Tell (false, {});
    // Matters for a silent cancel, where Tell has not run.
    m_Handler = nullptr;
}

} // namespace CPCHAI
