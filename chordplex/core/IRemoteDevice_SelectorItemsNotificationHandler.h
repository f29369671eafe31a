#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;
class IListID;

// Items of a remote selector item list. Status 1: the one item asked for; 2: one of several, 3 the last of
// them; 0: the request failed (the requested list and index, value 0, empty text). The list is released
// after the call. CHAI thread, API lock held.
class IRemoteDevice_SelectorItemsNotificationHandler
{
public:
    virtual void OnRemoteDevice_SelectorItem (IAsync* async, std::uint32_t status, IListID* list, std::uint16_t index,
                                              std::uint16_t value, const UTF8String& text) = 0;
    virtual ~IRemoteDevice_SelectorItemsNotificationHandler() = default;
};

} // namespace CPNS
