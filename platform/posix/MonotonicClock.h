#pragma once

#include <cstdint>

namespace vimo::posix
{

// CLOCK_MONOTONIC: never jumps with wall-clock changes, so every timed wait
// and every duration in the stack is measured on it. Any thread.
std::uint64_t monotonicNanoseconds() noexcept;
std::uint64_t monotonicMicroseconds() noexcept;
std::uint64_t monotonicMilliseconds() noexcept;

} // namespace vimo::posix
