/*
 * Sends a remote device's identity request and hands the outcome back to that same device object
 * instead of to an outside handler. The reply's capability fields are sorted into an array of
 * declaration words, and a null or unexpected reply becomes a failed identity. m_Told makes the
 * outcome final, so a reply and a cancel cannot both report.
 */
#include "chordplex/core/TaskDeviceInfoGetInfo.h"

#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"

#include <new>

namespace CPCHAI
{

// The device is kept as a plain reference, so it has to outlive the task or cancel it first.
CTaskDeviceInfoGetInfo::CTaskDeviceInfoGetInfo (CCHAICore& core, const Request& request, CRemoteDevice& device) noexcept
    : CTaskGetDeviceInfo (kType, "CTaskDeviceInfoGetInfo", core, request), m_Device (device)
{
}

CTaskDeviceInfoGetInfo* CTaskDeviceInfoGetInfo::Create (CRemoteDevice& device, std::uint16_t mode)
{
    Request request;
    request.kind = 0x302;
    request.p1 = device.GetAddress().inoutID;
    request.p2 = mode;
    auto* task = new (std::nothrow) CTaskDeviceInfoGetInfo (device.Core(), request, device);
    if (task != nullptr)
        task->Start (device, nullptr);
    return task;
}

bool CTaskDeviceInfoGetInfo::OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply)
{
    if (m_Told)
        return true;
    // Set before the device is called, so a cancel made from within that call returns early.
    m_Told = true;
    CPG::CDeclarationWords words{};
    if (reply == nullptr || reply->GetDescription() != kWord)
    {
        m_Device.OnIdentityReply (false, {}, words, {}, {});
        return true;
    }
    namespace W = CPG::DeclarationWord;
    // Entry 0 of each pair or triple fills the "own" word and entry 1 the general one; only the
    // device triple has a third entry.
    words[W::ownInputCapabilities] = reply->GetInputPair (0);
    words[W::inputCapabilities] = reply->GetInputPair (1);
    words[W::ownOutputCapabilities] = reply->GetOutputPair (0);
    words[W::outputCapabilities] = reply->GetOutputPair (1);
    words[W::ownDeviceCapabilities] = reply->GetDeviceTriple (0);
    words[W::deviceCapabilities] = reply->GetDeviceTriple (1);
    words[W::extendedDeviceCapabilities] = reply->GetDeviceTriple (2);
    words[W::chaiGroups] = reply->GetWord32();
    m_Device.OnIdentityReply (true, reply->GetItemDeviceID(), words, reply->GetText (1), reply->GetText (2));
    return true;
}

void CTaskDeviceInfoGetInfo::OnTaskCancel (bool notify)
{
    if (m_Told)
        return;
    m_Told = true;
    // With notify the device hears a failed identity; without it the device only forgets the
    // request, and no result is reported.
    if (notify)
        m_Device.OnIdentityReply (false, {}, {}, {}, {});
    else
        m_Device.ForgetIdentityRequest();
}

} // namespace CPCHAI
