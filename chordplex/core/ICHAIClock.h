#pragma once

#include <cstdint>

namespace CPCHAI
{

// Where a CHAI reads the local monotonic time; tests step one by hand.
class ICHAIClock
{
public:
    // Any thread.
    virtual std::uint64_t GetMicroseconds() const = 0;

    virtual ~ICHAIClock() = default;
};

} // namespace CPCHAI
