#pragma once

#include "chordplex/runtime/FrameFormat.h"

#include <cstddef>
#include <cstdint>

namespace CPG
{

// Builds one frame (tag, length, payload, check value) in a caller's buffer.
class CFrameEncoder
{
public:
    // Any thread. The frame's size, or 0 when it does not fit the buffer.
    static std::size_t Encode (const std::uint8_t* payload, std::uint32_t length, std::uint8_t* buffer,
                               std::size_t capacity, std::uint32_t checkConstant = kDefaultFrameCheckConstant) noexcept;
};

} // namespace CPG
