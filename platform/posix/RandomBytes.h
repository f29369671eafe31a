#pragma once

#include <cstddef>
#include <cstdint>

namespace vimo::posix
{

// Fills the buffer from the kernel's random source (getrandom, falling back to
// /dev/urandom); false when neither delivers. Any thread.
bool fillRandomBytes (std::uint8_t* destination, std::size_t count) noexcept;

} // namespace vimo::posix
