#include "chordplex/runtime/MinimalStandardRandom.h"

#include <atomic>

namespace CPG
{

namespace
{
std::atomic<std::int32_t> state{1};

std::int32_t validState (std::int64_t value) noexcept
{
    // A negative seed is moved by the modulus, so it gives the same numbers
    // as stepping from it directly; only a multiple of the modulus, which
    // would pin the generator, is replaced.
    std::int64_t reduced = value % CMinimalStandardRandom::kModulus;
    if (reduced < 0)
        reduced += CMinimalStandardRandom::kModulus;
    if (reduced == 0)
        reduced = CMinimalStandardRandom::kModulus - 1;
    return static_cast<std::int32_t> (reduced);
}
} // namespace

void CMinimalStandardRandom::Seed (std::int32_t seed) noexcept
{
    state.store (validState (seed), std::memory_order_relaxed);
}

std::int32_t CMinimalStandardRandom::Step (std::int32_t current) noexcept
{
    const std::int32_t hi = current / 127773;
    const std::int32_t lo = current % 127773;
    std::int32_t next = 16807 * lo - 2836 * hi;
    if (next <= 0)
        next += kModulus;
    return next;
}

std::uint32_t CMinimalStandardRandom::Next (std::uint32_t n) noexcept
{
    std::int32_t current = state.load (std::memory_order_relaxed);
    std::int32_t next = 0;
    do
    {
        next = Step (validState (current));
    } while (! state.compare_exchange_weak (current, next, std::memory_order_relaxed));
    const auto value = static_cast<std::uint32_t> (next);
    return n == 0 ? value : value % n;
}

} // namespace CPG
