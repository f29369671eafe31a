#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class ISelectorItemList;

// The application's source of a selector item list's entries. Called on the
// thread that asks the list for an entry.
class ISelectorItemList_Provider
{
public:
    virtual void OnSelectorItemList_GetItem (ISelectorItemList* list, std::uint16_t index, UTF8String& text,
                                             std::uint16_t& value) = 0;

protected:
    virtual ~ISelectorItemList_Provider() = default;
};

} // namespace CPNS
