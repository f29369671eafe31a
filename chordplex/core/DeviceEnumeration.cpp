/*
 * Runs a device search step by step, each step giving the handler one device and a context that
 * marks the position for the next. While connected, Start and Continue send a task and return it;
 * the reply side then goes through Found or NotFound. While not connected, both ask the device
 * manager and AnswerLocally calls the handler before they return null. Both routes store the
 * position in the same declaration record, so Continue can read a context without knowing which
 * route made it.
 */
#include "chordplex/core/DeviceEnumeration.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/DeviceEnumerationContext.h"
#include "chordplex/core/FakeIAsync.h"
#include "chordplex/core/ICHAI_DeviceEnumerationNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/core/TaskCHAIFindFirstDevice.h"
#include "chordplex/core/TaskCHAIFindForeignDevice.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"

#include <algorithm>

namespace CPCHAI
{

namespace
{
using Record = CDeviceManager::EnumerationRecord;

// The local walk's position travels in the record layout of a network reply:
// device, parent, the six masks as the first six words, the search flags.
CPG::CDeviceDeclarationData ToDeclaration (const Record& record) noexcept
{
    CPG::CDeviceDeclarationData data;
    data.device = record.device;
    data.parent = record.parent.deviceID;
    std::copy (std::begin (record.masks), std::end (record.masks), data.words);
    data.flags = record.searchFlags;
    return data;
}

Record FromDeclaration (const CPG::CDeviceDeclarationData& data) noexcept
{
    Record record;
    record.device = data.device;
    // Only the parent's device ID is kept in the declaration, so the endpoint is rebuilt with 0 as
    // its second part.
    record.parent = CPNS::Endpoint (data.parent, 0);
    std::copy (data.words, data.words + Record::kMaskCount, record.masks);
    record.searchFlags = data.flags;
    return record;
}

void Tell (CCHAICore& core, CDeviceEnumeration::Handler* handler, CPNS::IAsync* async, CPNS::IRemoteDevice* device,
           CPNS::IDeviceEnumerationContext* context)
{
    // The found flag is derived from the device pointer, so the two cannot disagree. Handler calls
    // here go through TimeCallback.
    core.GetCerbere().TimeCallback ([&] { handler->OnCHAI_DeviceFound (async, device != nullptr, device, context); });
}
} // namespace

CPNS::IAsync* CDeviceEnumeration::Start (CCHAICore& core, const CPG::CTaskFindFirstDevice::Filter& filter,
                                         Handler* handler, void* userPointer)
{
    if (handler == nullptr)
        return nullptr;
    if (core.IsConnected())
    {
        auto* task =
            CTaskCHAIFindFirstDevice::Create (core.GetCHAIDevice().GetDeviceID__(), filter, handler, core, userPointer);
        if (task == nullptr)
            return nullptr;
        task->SendNow();
        return task;
    }
    // FindLocalDevice receives this record along with the filter; it then becomes the position
    // stored in the context, from which a later Continue resumes.
    Record record;
    CBaseLocalDevice* found = core.GetDeviceManager().FindLocalDevice (
        (std::uint8_t) (filter.flags & CPG::CTaskFindFirstDevice::kAnyParent), filter.parent, filter.criteria, record);
    AnswerLocally (core, handler, userPointer, found, record);
    return nullptr;
}

CPNS::IAsync* CDeviceEnumeration::Continue (CCHAICore& core, CPNS::IDeviceEnumerationContext* previous, bool forward,
                                            Handler* handler, void* userPointer)
{
    // The cast gives null both for a null context and for one of another class, so the single test
    // below rejects both before any request is made.
    const auto* context = dynamic_cast<const CDeviceEnumerationContext*> (previous);
    if (handler == nullptr || context == nullptr)
        return nullptr;
    if (core.IsConnected())
    {
        auto* task = CTaskCHAIFindForeignDevice::Create (core.GetCHAIDevice().GetDeviceID__(), forward,
                                                         context->GetRecord(), handler, core, userPointer);
        if (task == nullptr)
            return nullptr;
        task->SendNow();
        return task;
    }
    // The walk works on a copy. The context's own record stays as it was, so the same context can
    // be continued again, in either direction.
    Record record = FromDeclaration (context->GetRecord());
    CDeviceManager& devices = core.GetDeviceManager();
    CBaseLocalDevice* found = forward ? devices.FindNextLocalDevice (record) : devices.FindPreviousLocalDevice (record);
    AnswerLocally (core, handler, userPointer, found, record);
    return nullptr;
}

void CDeviceEnumeration::AnswerLocally (CCHAICore& core, Handler* handler, void* userPointer, CBaseLocalDevice* found,
                                        const Record& record)
{
    CFakeIAsync async (userPointer);
    // The proxy the CHAI keeps for one of its own devices, or a new one known at once.
    CPNS::IRemoteDevice* proxy = found != nullptr ? core.CreateRemoteDeviceFromLocalDevice (found) : nullptr;
    CDeviceEnumerationContext* context =
        proxy != nullptr ? CDeviceEnumerationContext::Create (core, ToDeclaration (record)) : nullptr;
    // A missing context covers three cases: no device, no proxy, or a context that could not be
    // created. Each is told as not found, because a device without a position could not be
    // continued from.
    if (context == nullptr)
    {
        Tell (core, handler, &async, nullptr, nullptr);
    }
    else
    {
        Tell (core, handler, &async, proxy, context);
        // Gives up the creation reference; the context outlives the callback only if something
        // else holds a reference.
        context->Release();
    }
    // Stands outside the branches because a proxy may exist even when the context failed and the
    // handler heard not found.
    if (proxy != nullptr)
        proxy->Release();
}

void CDeviceEnumeration::Found (CPNS::IAsync* async, const CPG::CCPMessage_SM_DeviceEnumerationReply& reply,
                                bool markKnown)
{
    Handler* handler = m_Handler;
    // Cleared before the handler is called, so a second answer, even one arriving during the
    // callback, finds no handler and does nothing.
    m_Handler = nullptr;
    if (handler == nullptr)
        return;
    CRemoteDevice* device = m_Core.GetRemoteDevices().FindKnown (reply.GetFoundDeviceId());
    if (device == nullptr)
        device = CRemoteDevice::Create (m_Core);
    if (device == nullptr)
        return;
    // Address and identity are set before the callback, so the handler already sees the reply's
    // parent, words and names on the proxy.
    device->SetAddress (CPNS::Endpoint (reply.GetFoundDeviceId(), 0));
    device->SetIdentity (reply.GetParent(), reply.GetWords(), reply.GetName(), reply.GetMachineName());
    if (markKnown)
        device->SetFlags (device->GetFlags() | CRemoteDevice::kKnown);
    if (CDeviceEnumerationContext* context = CDeviceEnumerationContext::Create (m_Core, reply.GetRecord()))
    {
        Tell (m_Core, handler, async, device, context);
        context->Release();
    }
    device->Release();
}

void CDeviceEnumeration::NotFound (CPNS::IAsync* async)
{
    // The same take-and-clear step as in Found: after either of them, or after Forget, this call
    // is silent.
    Handler* handler = m_Handler;
    m_Handler = nullptr;
    if (handler != nullptr)
        Tell (m_Core, handler, async, nullptr, nullptr);
}

} // namespace CPCHAI
