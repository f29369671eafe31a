/*
 * Creates the context that carries an enumeration's position from one answer to the next request,
 * either fully registered or not at all.
 */
#include "chordplex/core/DeviceEnumerationContext.h"

#include "chordplex/core/CHAICore.h"

#include <new>

namespace CPCHAI
{

CDeviceEnumerationContext::CDeviceEnumerationContext (CCHAICore& core,
                                                      const CPG::CDeviceDeclarationData& record) noexcept
    : CCHAIObject (kObjectType, &core, kDestructionLevel, this), m_Record (record)
{
}

CDeviceEnumerationContext* CDeviceEnumerationContext::Create (CCHAICore& core,
                                                              const CPG::CDeviceDeclarationData& record)
{
    auto* context = new (std::nothrow) CDeviceEnumerationContext (core, record);
    if (context == nullptr)
        return nullptr;
    if (! context->RegisterIn (&core.GetTrashCan()))
    {
        // Registration failed and no caller has seen the object yet, so it is deleted directly.
        delete context;
        return nullptr;
    }
    return context;
}

} // namespace CPCHAI
