#pragma once

#include "chordplex/core/ICHAIClock.h"

namespace CPCHAI
{

// The system's monotonic clock.
class CMonotonicCHAIClock final : public ICHAIClock
{
public:
    std::uint64_t GetMicroseconds() const override;

    static CMonotonicCHAIClock& Get() noexcept;
};

} // namespace CPCHAI
