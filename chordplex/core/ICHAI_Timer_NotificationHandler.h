#pragma once

#include <cstdint>

namespace CPNS
{

class ICHAI;
class ITimer;

// CHAI thread, API lock held.
class ICHAI_Timer_NotificationHandler
{
public:
    virtual void OnTimer (ICHAI* chai, ITimer* timer, std::uint64_t synchronizedTime) = 0;

    virtual ~ICHAI_Timer_NotificationHandler() = default;
};

} // namespace CPNS
