#pragma once

#include "chordplex/core/IHookedObject.h"
#include "chordplex/runtime/UTF8String.h"

namespace CPNS
{

// Names a value list of a remote device: its owner, kind and id. No lock.
class IListID : public virtual IHookedObject
{
public:
    ~IListID() override = default;

    virtual bool IsEmpty() const = 0;
    // "[0xbbbb,0xmmmm,0xdddddddd,0xkkkk,0xiiii]"
    virtual UTF8String ToText() const = 0;
};

} // namespace CPNS
