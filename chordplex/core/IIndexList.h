#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

// A text for each index of a modifier parameter.
class IIndexList : public virtual IObject
{
public:
    ~IIndexList() override = default;

    // No lock.
    virtual std::uint16_t GetSize() const = 0;
    // No lock; false past the end.
    virtual bool GetItemText (std::uint16_t index, UTF8String& text) const = 0;
    // Takes the API lock; tells every input. 7 for a list of fixed texts.
    virtual std::uint32_t NotifyContentChanged() = 0;
};

} // namespace CPNS
