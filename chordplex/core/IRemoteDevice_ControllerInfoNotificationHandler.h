#pragma once

#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;

// The description of a remote device's controller; on failure ok false, the requested section, the null
// ControllerID, an empty name and zeros. CHAI thread, API lock held.
class IRemoteDevice_ControllerInfoNotificationHandler
{
public:
    virtual void OnRemoteDevice_ControllerInfo (IAsync* async, bool ok, const SectionID& section,
                                                const ControllerID& controller, const UTF8String& name,
                                                std::uint16_t v1, std::uint16_t v2, std::uint16_t v3, std::uint16_t v4,
                                                std::uint16_t v5, std::uint16_t v6) = 0;
    virtual ~IRemoteDevice_ControllerInfoNotificationHandler() = default;
};

} // namespace CPNS
