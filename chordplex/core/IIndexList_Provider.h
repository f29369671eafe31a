#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IIndexList;

// The application's source of an index list's texts. Called on the thread
// that asks the list for a text.
class IIndexList_Provider
{
public:
    virtual void OnIndexList_GetItemText (IIndexList* list, std::uint16_t index, UTF8String& text) = 0;

protected:
    virtual ~IIndexList_Provider() = default;
};

} // namespace CPNS
