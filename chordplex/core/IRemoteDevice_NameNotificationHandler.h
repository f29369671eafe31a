/*
 * Receives the single answer to an IRemoteDevice RequestName call, with ok telling whether the
 * request succeeded.
 */
#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;

// CHAI thread, API lock held.
class IRemoteDevice_NameNotificationHandler
{
public:
    virtual void OnRemoteDevice_Name (IAsync* async, bool ok, std::uint16_t nameIndex, const UTF8String& name) = 0;
    virtual ~IRemoteDevice_NameNotificationHandler() = default;
};

} // namespace CPNS
