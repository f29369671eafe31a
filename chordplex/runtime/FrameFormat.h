#pragma once

#include <cstddef>
#include <cstdint>

namespace CPG
{

// One frame on the link to the network manager: tag, u32 length, payload,
// u32 check value, all little-endian.
constexpr std::uint8_t kFrameTag[4] = {0xAB, 0xEB, 0xAF, 0xEC};
constexpr std::size_t kFrameHeaderSize = 8;
constexpr std::size_t kFrameTrailerSize = 4;
constexpr std::size_t kFrameOverhead = kFrameHeaderSize + kFrameTrailerSize;

// We never send more than this; we accept up to kMaxReceivedPayload so that a
// peer with a slightly larger container still gets through.
constexpr std::size_t kMaxSentPayload = 1488;
constexpr std::size_t kMaxReceivedPayload = 1500;
constexpr std::size_t kMaxFrameSize = kMaxReceivedPayload + kFrameOverhead;

// The network-manager service defines the constant folded into every check
// value, the same in both directions. This is the value our own manager and
// the link agree on unless one of them is told otherwise (the link through
// CTCPIPMessageLinkCHAI::SetFrameCheckConstant, the test manager through its
// options): change it in one place if a service ever uses another one.
constexpr std::uint32_t kDefaultFrameCheckConstant = 0x5C3A96E1u;

// Sum of the payload bytes as unsigned bytes, in 32-bit arithmetic.
inline std::uint32_t SumFrameBytes (const std::uint8_t* bytes, std::size_t count) noexcept
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

} // namespace CPG
