/*
 * Asks a remote device to describe one input or output and tells the matching handler. The lookup
 * mode and the choice of handler together pick the request kind, and the same choice later decides
 * which reply description counts as an answer. Tell is the one way out for success, failure and a
 * notifying cancel, and it clears the handlers so that the result is given once.
 */
#include "chordplex/core/TaskDeviceInfoGetInputOutputInfo.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_InputInfoNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_OutputInfoNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"

#include <new>

namespace CPCHAI
{

// Mode 2 for an output reads outputs[1] and gives 0x227; mode 3 for an input gives 0x22A. The
// range check must come first, since mode is unsigned and mode 0 would wrap to a huge index.
std::uint16_t CTaskDeviceInfoGetInputOutputInfo::KindOf (bool output, std::uint32_t mode) noexcept
{
    static constexpr std::uint16_t inputs[] = {0x024, 0x225, 0x22A, 0x041, 0x204};
    static constexpr std::uint16_t outputs[] = {0x026, 0x227, 0x22B, 0x042, 0x203};
    if (mode < 1 || mode > 5)
        return 0;
    return output ? outputs[mode - 1] : inputs[mode - 1];
}

CTaskDeviceInfoGetInputOutputInfo*
CTaskDeviceInfoGetInputOutputInfo::Create (CRemoteDevice& device, std::uint32_t mode, std::uint16_t number,
                                           CPNS::IRemoteDevice_InputInfoNotificationHandler* input,
                                           CPNS::IRemoteDevice_OutputInfoNotificationHandler* output, void* userPointer)
{
    Request request;
    // A non-null output handler selects the output table; otherwise the input table is used.
    request.kind = KindOf (output != nullptr, mode);
    request.p2 = number;
    if (request.kind == 0)
        return nullptr;
    auto* task = new (std::nothrow)
        CTaskDeviceInfoGetInputOutputInfo (kType, "CTaskDeviceInfoGetInputOutputInformation", device.Core(), request);
    if (task == nullptr)
        return nullptr;
    task->m_Input = input;
    task->m_Output = output;
    task->Start (device, userPointer);
    return task;
}

// The handlers are copied and cleared before any callback, so a cancel from inside one cannot
// report a second result. A null reply means failure.
void CTaskDeviceInfoGetInputOutputInfo::Tell (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply)
{
    auto* input = m_Input;
    auto* output = m_Output;
    m_Input = nullptr;
    m_Output = nullptr;
    // Needed for failures only. A success reports the number in the reply, which can differ from
    // the one asked for: a search for the next input after 3 may find 5.
    const std::uint16_t asked = GetRequest().p2;
    if (input != nullptr)
    {
        const bool ok = reply != nullptr && reply->GetDescription() == kInputWord;
        Core().GetCerbere().TimeCallback (
            [&]
            {
                if (ok)
                    input->OnRemoteDevice_InputInfo (this, true, reply->GetNumber (1), reply->GetText (1),
                                                     reply->GetInputPair (0), reply->GetSectionID());
                else
                    input->OnRemoteDevice_InputInfo (this, false, asked, {}, 0, {});
            });
    }
    if (output != nullptr)
    {
        // A reply that describes an input does not answer a question about an output, so it is
        // reported as a failure.
        const bool ok = reply != nullptr && reply->GetDescription() == kOutputWord;
        Core().GetCerbere().TimeCallback (
            [&]
            {
                if (ok)
                    output->OnRemoteDevice_OutputInfo (this, true, reply->GetNumber (1), reply->GetText (1),
                                                       reply->GetOutputPair (0), reply->GetSectionID(),
                                                       reply->GetText (2));
                else
                    output->OnRemoteDevice_OutputInfo (this, false, asked, {}, 0, {}, {});
            });
    }
}

bool CTaskDeviceInfoGetInputOutputInfo::OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply)
{
    Tell (reply);
    return true;
}

void CTaskDeviceInfoGetInputOutputInfo::OnTaskCancel (bool notify)
{
    if (notify)
        Tell (nullptr);
    // Tell has already cleared these when notify is set; after a silent cancel this is what keeps
    // a later reply from reaching a handler.
    m_Input = nullptr;
    m_Output = nullptr;
}

} // namespace CPCHAI
