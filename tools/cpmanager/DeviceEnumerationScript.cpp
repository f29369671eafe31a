/*
 * Plays the answering side of a device enumeration over a fixed list, with one Answer method
 * behind three request codes. The constructor registers a responder for each code, differing only
 * in its step, and the destructor takes them out again. Answer keeps no cursor: the request
 * carries the record to step from, so the place in the list is worked out anew each time. The log
 * and the mode share one mutex, because requests arrive on reader threads while other threads set
 * the mode and read the log.
 */
#include "tools/cpmanager/DeviceEnumerationScript.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"
#include "chordplex/runtime/UTF8String.h"
#include "tools/cpmanager/LocalManagerScript.h"

namespace CPMGR
{

namespace
{
constexpr int kFirst = 0, kNext = 1, kPrevious = -1;
// Runs parallel to kSteps: the code at index i gets the step at index i, so both must keep the
// same order and length.
constexpr std::uint32_t kCodes[] = {CPG::CCPMessage_SM_DeviceEnumerationFindFirstRequest::messageCode,
                                    CPG::CCPMessage_SM_DeviceEnumerationFindNextRequest::messageCode,
                                    CPG::CCPMessage_SM_DeviceEnumerationFindPreviousRequest::messageCode};
constexpr int kSteps[] = {kFirst, kNext, kPrevious};
} // namespace

CDeviceEnumerationScript::CDeviceEnumerationScript (CLocalManagerScript& script, std::vector<Device> devices)
    : m_Script (script), m_Devices (std::move (devices))
{
    for (int i = 0; i < 3; ++i)
        m_Script.SetResponder (kCodes[i], [this, step = kSteps[i]] (CLocalManagerScript& s, std::uint64_t connection,
                                                                    const CPG::CCPMessage_Generic& m)
                               { Answer (s, connection, &m, step); });
}

CDeviceEnumerationScript::~CDeviceEnumerationScript()
{
    // Each call waits for a running responder of that code, so no Answer still uses this object
    // after the loop. Inside a responder SetResponder does not wait, so do not destroy the object
    // there.
    for (const std::uint32_t code : kCodes)
        m_Script.SetResponder (code, {});
}

void CDeviceEnumerationScript::SetMode (Mode mode)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Mode = mode;
}

std::vector<CDeviceEnumerationScript::Request> CDeviceEnumerationScript::GetRequests() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Requests;
}

void CDeviceEnumerationScript::Answer (CLocalManagerScript& script, std::uint64_t connection, const void* message,
                                       int step)
{
    // The pointer was a CCPMessage_Generic before it became void, so it must go back to that type
    // before the downcast.
    const auto& request = *static_cast<const CPG::CCPMessage_SM_DeviceEnumerationRequest*> (
        static_cast<const CPG::CCPMessage_Generic*> (message));
    const CPNS::DeviceID asker = script.GetCurrentSource().deviceID;
    // Held to the end, sending included, so GetRequests shows a request only once its answer is
    // finished. Logging comes before the mode check, so silent mode leaves entries too.
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Requests.push_back (
        {request.GetCode(), request.GetTransactionId(), asker, request.GetRecord(), request.GetFlag()});
    if (m_Mode == Mode::silent)
        return;

    CPG::CCPContainerMessage reply;
    if (m_Mode == Mode::wrongKind)
    {
        if (reply.AddSM_GetDeviceInfoReply ({}, asker, request.GetTransactionId()) != nullptr)
            script.SendContainer (reply, connection);
        return;
    }

    // Where the record's device stands in the list; past the end when it is not there.
    std::size_t position = m_Devices.size();
    // There is no early exit: of two entries with the same device, the last one counts.
    for (std::size_t i = 0; i < m_Devices.size(); ++i)
        if (m_Devices[i].device == request.GetRecord().device)
            position = i;
    // The list size stands for no neighbour. With three devices, next from position 2 gives 3 and
    // previous from 0 leaves 3, so both end in the done reply, as does find-first on an empty
    // list.
    std::size_t found = m_Devices.size();
    if (step == kFirst)
        found = 0;
    else if (step == kNext && position < m_Devices.size())
        found = position + 1;
    else if (step == kPrevious && position < m_Devices.size() && position > 0)
        found = position - 1;

    if (found >= m_Devices.size())
    {
        if (reply.AddSM_DeviceEnumerationDoneReply (asker, request.GetTransactionId(), 0) != nullptr)
            script.SendContainer (reply, connection);
        return;
    }
    const Device& device = m_Devices[found];
    // Starts from the asker's record, so whatever is not overwritten here goes back as it came.
    CPG::CDeviceDeclarationData record = request.GetRecord();
    record.device = device.device;
    record.flags |= CPG::EnumerationFlag::name | CPG::EnumerationFlag::machineName;
    if (reply.AddSM_DeviceEnumerationReply ({}, asker, request.GetTransactionId(), device.words, device.device,
                                            device.parent, CPNS::UTF8String (device.name.c_str()),
                                            CPNS::UTF8String (device.machineName.c_str()), record) != nullptr)
        script.SendContainer (reply, connection);
}

} // namespace CPMGR
