#pragma once

namespace CPNS
{

class IHookedObject;

// Implemented by the application.
class IObject_NotificationHandler
{
public:
    // The destroying thread; the object's hook counter reads 1 meanwhile.
    virtual void OnObject_Destroyed (IHookedObject* object) = 0;

    virtual ~IObject_NotificationHandler() = default;
};

} // namespace CPNS
