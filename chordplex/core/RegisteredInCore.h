#pragma once

#include "chordplex/core/CHAICore.h"

namespace CPCHAI
{

// A factory's last step: the new object registered in its core's handle
// registry, or destroyed and null. Caller holds the API lock.
template <typename Object> Object* RegisteredInCore (Object* object, CCHAICore* core)
{
    if (object != nullptr && (core == nullptr || ! object->RegisterIn (&core->GetTrashCan())))
    {
        delete object;
        return nullptr;
    }
    return object;
}

} // namespace CPCHAI
