#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;

// CHAI thread, API lock held. A failure arrives as a text call with ok false.
class IRemoteDevice_PropertyNotificationHandler
{
public:
    virtual void OnRemoteDevice_PropertyText (IAsync* async, bool ok, std::uint16_t index, const UTF8String& text) = 0;
    virtual void OnRemoteDevice_PropertyData (IAsync* async, bool ok, std::uint16_t index, std::uint64_t value) = 0;
    virtual ~IRemoteDevice_PropertyNotificationHandler() = default;
};

} // namespace CPNS
