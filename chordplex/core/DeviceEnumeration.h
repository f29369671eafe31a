#pragma once

#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/TaskFindFirstDevice.h"

namespace CPNS
{
class IAsync;
class ICHAI_DeviceEnumerationNotificationHandler;
class IDeviceEnumerationContext;
} // namespace CPNS

namespace CPG
{
class CCPMessage_SM_DeviceEnumerationReply;
}

namespace CPCHAI
{

class CBaseLocalDevice;
class CCHAICore;

// A device enumeration as its caller sees it: started or continued through
// the network manager while connected, or answered at once from the CHAI's own
// devices while not; each answer tells the handler once. API lock held.
class CDeviceEnumeration
{
public:
    using Handler = CPNS::ICHAI_DeviceEnumerationNotificationHandler;

    // The request's IAsync while connected; null when answered at once, or
    // for a null handler or a context that is not an enumeration's.
    static CPNS::IAsync* Start (CCHAICore& core, const CPG::CTaskFindFirstDevice::Filter& filter, Handler* handler,
                                void* userPointer);
    static CPNS::IAsync* Continue (CCHAICore& core, CPNS::IDeviceEnumerationContext* previous, bool forward,
                                   Handler* handler, void* userPointer);

    CDeviceEnumeration (CCHAICore& core, Handler* handler) noexcept : m_Core (core), m_Handler (handler) {}

    // A device the network manager found: its proxy, known or new, takes the reply's identity (and the known
    // flag when `markKnown`), then the handler hears it with a context of the reply's position.
    void Found (CPNS::IAsync* async, const CPG::CCPMessage_SM_DeviceEnumerationReply& reply, bool markKnown);
    // No device, or the request failed.
    void NotFound (CPNS::IAsync* async);
    void Forget() noexcept { m_Handler = nullptr; }

private:
    static void AnswerLocally (CCHAICore& core, Handler* handler, void* userPointer, CBaseLocalDevice* found,
                               const CDeviceManager::EnumerationRecord& record);

    CCHAICore& m_Core;
    Handler* m_Handler;
};

} // namespace CPCHAI
