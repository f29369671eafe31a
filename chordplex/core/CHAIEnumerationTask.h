#pragma once

#include "chordplex/core/DeviceEnumeration.h"
#include "chordplex/core/IAsync.h"

namespace CPCHAI
{

class CCHAICore;

// An enumeration request the application started, as its IAsync: each reply,
// time-out or cancel tells the caller's handler once. Only the first request
// marks the device it finds as known, so a device that only a continuation
// made is passed by later lookups of known devices. CHAI thread or API lock held.
template <typename Request> class CCHAIEnumerationTask : public Request, public CPNS::IAsync
{
public:
    void* GetUserPointer() override { return Request::GetTaskUserPointer(); }

protected:
    CCHAIEnumerationTask (CCHAICore& core, CDeviceEnumeration::Handler* handler, bool marksKnown) noexcept
        : m_Enumeration (core, handler), m_MarksKnown (marksKnown)
    {
    }

    void OnDeviceFound (const CPG::CCPMessage_SM_DeviceEnumerationReply& reply) override
    {
        m_Enumeration.Found (this, reply, m_MarksKnown);
    }
    void OnEnumerationDone (const CPG::CCPMessage_Generic_Reply_Request&) override { m_Enumeration.NotFound (this); }
    void OnTaskCancel (bool notify) override
    {
        if (notify)
            m_Enumeration.NotFound (this);
        m_Enumeration.Forget();
    }

private:
    CDeviceEnumeration m_Enumeration;
    const bool m_MarksKnown;
};

} // namespace CPCHAI
