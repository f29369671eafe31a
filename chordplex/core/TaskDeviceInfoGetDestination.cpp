/*
 * Asks a remote device for one destination of an output and passes the answer to the one handler
 * that was set. A plain destination handler is told straight from the reply. A destination-device
 * handler may need a second step: the found endpoint gets its own device object, which is asked
 * for its identity while this task stays open, and OnRemoteDevice_Identity then tells the handler
 * and completes the task. m_Pending holds the reference to that second device, and each path that
 * gives it up clears the member before releasing it.
 */
#include "chordplex/core/TaskDeviceInfoGetDestination.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IRemoteDevice_DestinationDeviceNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_DestinationNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"

#include <new>

namespace CPCHAI
{

namespace
{
constexpr std::uint16_t kIdentityOfInput = 2;
const char* const kUnreachable = "[Unreachable]";
} // namespace

// The kind chooses between the two destination lists, while p2 and p3 carry the output and the
// index and are read back for each callback. Returns null when the task cannot be allocated.
CTaskDeviceInfoGetDestination*
CTaskDeviceInfoGetDestination::Create (CRemoteDevice& device, bool recording, std::uint16_t output, std::uint16_t index,
                                       CPNS::IRemoteDevice_DestinationNotificationHandler* destination,
                                       CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* withDevice,
                                       void* userPointer)
{
    Request request;
    request.kind = recording ? kRecordingDestinationKind : kDestinationKind;
    request.p2 = output;
    request.p3 = index;
    auto* task = new (std::nothrow)
        CTaskDeviceInfoGetDestination (kType, "CTaskDeviceInfoGetDestination", device.Core(), request);
    if (task == nullptr)
        return nullptr;
    task->m_CountsInStatistics = false;
    task->m_Destination = destination;
    task->m_WithDevice = withDevice;
    // Started last, so the handlers are in place before anything can answer or cancel the task.
    task->Start (device, userPointer);
    return task;
}

CTaskDeviceInfoGetDestination::~CTaskDeviceInfoGetDestination()
{
    // Let go first: the cancel tells this task, which must find nothing left to do.
    if (CRemoteDevice* pending = m_Pending)
    {
        m_Pending = nullptr;
        pending->CancelPendingRequest();
        pending->Release();
    }
}

// Gives the destination-device handler its final answer. Both handlers are cleared before the
// call, so a cancel from inside the callback finds nobody left to tell. The success flag is true
// even for an unreachable destination, because the destination itself was found; the null device
// is what marks it as unreachable.
void CTaskDeviceInfoGetDestination::TellDevice (CPNS::IRemoteDevice* device, const CPNS::UTF8String& name,
                                                const CPNS::UTF8String& machineName)
{
    auto* handler = m_WithDevice;
    m_WithDevice = nullptr;
    m_Destination = nullptr;
    const Request& r = GetRequest();
    if (handler != nullptr)
        Core().GetCerbere().TimeCallback (
            [&]
            {
                handler->OnRemoteDevice_DestinationDevice (this, true, r.p2, Recording(), r.p3, m_Found, device, name,
                                                           machineName);
            });
}

// Reports failure to whichever handler is set, with the output and index that were asked for.
// Everything is moved out of the members first, so a second call does nothing.
void CTaskDeviceInfoGetDestination::Fail()
{
    auto* destination = m_Destination;
    auto* withDevice = m_WithDevice;
    m_Destination = nullptr;
    m_WithDevice = nullptr;
    if (m_Pending != nullptr)
    {
        // Cleared before the cancel because the cancel can call back into OnRemoteDevice_Identity,
        // which returns at once when nothing is pending. Otherwise the device would be released
        // twice and the handler told twice.
        CRemoteDevice* pending = m_Pending;
        m_Pending = nullptr;
        pending->CancelPendingRequest();
        pending->Release();
    }
    const Request& r = GetRequest();
    Core().GetCerbere().TimeCallback (
        [&]
        {
            if (destination != nullptr)
                destination->OnRemoteDevice_Destination (this, false, r.p2, Recording(), r.p3, {}, {});
            else if (withDevice != nullptr)
                withDevice->OnRemoteDevice_DestinationDevice (this, false, r.p2, Recording(), r.p3, {}, nullptr, {},
                                                              {});
        });
}

// Returns true when the task is finished and false while it still waits for the destination's
// device. A null reply is let through even during that wait and ends in Fail, which also cancels
// the pending device.
bool CTaskDeviceInfoGetDestination::OnGetDeviceInfoReply (const CPG::CCPMessage_SM_GetDeviceInfoReply* reply)
{
    // While the destination's device is asked, the task only waits for that answer.
    if (m_Pending != nullptr && reply != nullptr)
        return false;
    if (reply == nullptr || reply->GetDescription() != kWord)
    {
        Fail();
        return true;
    }
    // The destination's device, its input/output number and its disabled flag; the flag also says unreachable.
    m_Found = CPNS::Endpoint (reply->GetItemDeviceID(), reply->GetNumber (3));
    m_Found.disabled = reply->GetNumber (4) != 0;
    m_Unreachable = reply->GetNumber (4) != 0;

    const Request& r = GetRequest();
    if (auto* destination = m_Destination)
    {
        m_Destination = nullptr;
        // The reply's name is not used here; index 3 gives "Destination #3".
        CPNS::UTF8String name ("Destination #");
        name.AppendDecimal (r.p3);
        Core().GetCerbere().TimeCallback (
            [&] { destination->OnRemoteDevice_Destination (this, true, r.p2, Recording(), r.p3, name, m_Found); });
        return true;
    }
    if (m_WithDevice == nullptr)
        return true;
    // No identity is requested from an unreachable destination. The handler gets a null device,
    // the endpoint as text for its name and the unreachable mark as machine name.
    if (m_Unreachable)
    {
        TellDevice (nullptr, m_Found.ToText(), kUnreachable);
        return true;
    }
    CRemoteDevice* device = CRemoteDevice::Create (Core());
    if (device == nullptr)
    {
        m_WithDevice = nullptr;
        return true;
    }
    device->SetAddress (m_Found);
    if (! device->StartIdentityRequest (kIdentityOfInput, nullptr, this))
    {
        device->Release();
        m_WithDevice = nullptr;
        return true;
    }
    // From here the reference from Create belongs to m_Pending, and returning false keeps the task
    // open until the identity arrives.
    m_Pending = device;
    return false;
}

void CTaskDeviceInfoGetDestination::OnRemoteDevice_Identity (CPNS::IRemoteDevice* device, bool valid,
                                                             const CPNS::UTF8String& name,
                                                             const CPNS::UTF8String& machineName)
{
    // Drops an answer that comes after the device was let go, or from a device other than the one
    // being asked.
    if (m_Pending == nullptr || device != static_cast<CPNS::IRemoteDevice*> (m_Pending))
        return;
    CRemoteDevice* pending = m_Pending;
    m_Pending = nullptr;
    if (valid)
        TellDevice (pending, name, machineName);
    else
        TellDevice (nullptr, m_Found.ToText(), kUnreachable);
    // Released only after TellDevice, since the handler is given this pointer and it must stay
    // valid during the call. Complete comes last because the false returned earlier left the task
    // open.
    pending->Release();
    Complete();
}

// A silent cancel only drops the handlers; a device still pending is then cancelled and released
// by the destructor.
void CTaskDeviceInfoGetDestination::OnTaskCancel (bool notify)
{
    if (notify)
    {
        Fail();
        return;
    }
    m_Destination = nullptr;
    m_WithDevice = nullptr;
}

} // namespace CPCHAI
