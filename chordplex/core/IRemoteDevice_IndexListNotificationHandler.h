#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;
class IListID;

// Texts of a remote index list, with the statuses of the selector items. CHAI thread, API lock held.
class IRemoteDevice_IndexListNotificationHandler
{
public:
    virtual void OnRemoteDevice_IndexListText (IAsync* async, std::uint32_t status, IListID* list, std::uint16_t index,
                                               const UTF8String& text) = 0;
    virtual ~IRemoteDevice_IndexListNotificationHandler() = default;
};

} // namespace CPNS
