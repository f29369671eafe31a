#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

// One entry of a selector item list as the application lays it out.
struct SelectorItem
{
    const char* text;
    std::uint16_t value;
};

// The (text, value) entries of a selector parameter.
class ISelectorItemList : public virtual IObject
{
public:
    ~ISelectorItemList() override = default;

    // No lock.
    virtual std::uint16_t GetSize() const = 0;
    // No lock: the text of the first entry with that value; false when none.
    virtual bool FindValue (std::uint16_t value, UTF8String& text) const = 0;
    // No lock; false past the end.
    virtual bool GetItem (std::uint16_t index, UTF8String& text, std::uint16_t& value) const = 0;
    // Takes the API lock; the list now has `size` entries and every input is
    // told. 7 for a list of fixed entries.
    virtual std::uint32_t NotifyContentChanged (std::uint16_t size) = 0;
};

} // namespace CPNS
