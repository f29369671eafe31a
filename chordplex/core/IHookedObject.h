#pragma once

#include "chordplex/core/IObject.h"

namespace CPNS
{

// An object the application keeps alive by reference count.
class IHookedObject : public virtual IObject
{
public:
    ~IHookedObject() override = default;

    // Any thread; atomic. The last Release destroys the object on the releasing thread.
    virtual void Acquire() = 0;
    virtual void Release() = 0;
    virtual std::uint32_t GetHookCounter() const = 0;
};

} // namespace CPNS
