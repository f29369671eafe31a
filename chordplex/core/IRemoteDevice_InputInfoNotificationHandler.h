/*
 * Hands the result of an IRemoteDevice RequestInputInfo call to its requester, once per request.
 */
#pragma once

#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;

// CHAI thread, API lock held.
class IRemoteDevice_InputInfoNotificationHandler
{
public:
    // Lookups such as first or next name no exact input, so number identifies the one found.
    virtual void OnRemoteDevice_InputInfo (IAsync* async, bool ok, std::uint16_t number, const UTF8String& name,
                                           std::uint32_t capabilities, const SectionID& section) = 0;
    virtual ~IRemoteDevice_InputInfoNotificationHandler() = default;
};

} // namespace CPNS
