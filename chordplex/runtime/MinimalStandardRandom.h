#pragma once

#include <cstdint>

namespace CPG
{

// The minimal-standard generator (Park-Miller, Schrage's method) with one
// process-wide state. Any thread; the state is updated atomically.
class CMinimalStandardRandom
{
public:
    static constexpr std::int32_t kModulus = 0x7FFFFFFF;

    // A seed is brought into 1 .. 2^31-2: 0 or the modulus would keep the
    // generator at one value for ever.
    static void Seed (std::int32_t seed) noexcept;
    // The next state modulo n; n = 0 gives the state itself.
    static std::uint32_t Next (std::uint32_t n) noexcept;

    // One step of the generator from a valid state.
    static std::int32_t Step (std::int32_t state) noexcept;
};

} // namespace CPG
