#pragma once

namespace CPNS
{

// The application's handle of a request it started. It stays owned by the
// CHAI's task manager; the application never destroys it.
class IAsync
{
public:
    // Any thread; no lock.
    virtual void* GetUserPointer() = 0;
    virtual ~IAsync() = default;
};

} // namespace CPNS
