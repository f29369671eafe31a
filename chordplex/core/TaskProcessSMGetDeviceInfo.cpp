#include "chordplex/core/TaskProcessSMGetDeviceInfo.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"

#include <new>

namespace CPCHAI
{

namespace W = CPG::DeclarationWord;

CTaskProcessSMGetDeviceInfo::CTaskProcessSMGetDeviceInfo (
    CBaseLocalDevice& device, const CPNS::DeviceID& requester,
    const CPG::CCPMessage_SM_GetDeviceInfoRequest& request) noexcept
    : CBaseTaskProcess (kType, "CTaskProcessSMGetDeviceInfo", device, requester, request.GetTransactionId())
{
}

CTaskProcessSMGetDeviceInfo*
CTaskProcessSMGetDeviceInfo::Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                     const CPG::CCPMessage_SM_GetDeviceInfoRequest& request)
{
    auto* task = new (std::nothrow) CTaskProcessSMGetDeviceInfo (device, requester, request);
    if (task == nullptr)
        return nullptr;
    CPG::CCPMessage_SM_GetDeviceInfoReply* reply =
        task->m_Reply.AddSM_GetDeviceInfoReply (device.GetIdentity(), requester, request.GetTransactionId());
    task->StartServed();
    if (reply != nullptr)
        task->AnswerAtOnce (*reply, request);
    task->Reply();
    return nullptr;
}

void CTaskProcessSMGetDeviceInfo::AnswerAtOnce (CPG::CCPMessage_SM_GetDeviceInfoReply& reply,
                                                const CPG::CCPMessage_SM_GetDeviceInfoRequest& request)
{
    CBaseLocalDevice& device = Device();
    switch (request.GetInfoKind())
    {
        case 0x101:
            reply.SetName (request.GetArgument (1), device.GetFullName (request.GetArgument (1)));
            break;
        case 0x302:
        {
            // Naming an output or input takes the ports; until they answer, the device's own name.
            const CPG::CDeclarationWords words = device.GetDeclarationWords();
            reply.SetDeviceInformation (device.GetParentDeviceID(), words[W::ownInputCapabilities],
                                        words[W::ownOutputCapabilities], words[W::ownDeviceCapabilities],
                                        words[W::inputCapabilities], words[W::outputCapabilities],
                                        words[W::deviceCapabilities], words[W::extendedDeviceCapabilities],
                                        Core().GetCHAIGroups(), device.GetFullName (1), Core().GetVNMText());
            break;
        }
        default:
            break;
    }
}

void CTaskProcessSMGetDeviceInfo::OnTaskCancel (bool)
{
    SendContainer (m_Reply);
}

} // namespace CPCHAI
