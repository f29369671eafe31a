#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace CPMGR
{

// How the manager spoils the frames it writes, to exercise a client's parser.
struct SFrameFaults
{
    bool corruptCheck = false;                // check value off by one
    std::optional<std::uint32_t> lengthField; // written instead of the real length
    std::vector<std::uint8_t> garbageBefore;  // bytes written ahead of the tag
};

// One frame as the manager's reader saw it, good or bad.
struct SDecodedFrame
{
    std::uint32_t lengthField = 0;
    bool lengthAccepted = false; // 1..1500
    bool checkMatched = false;
    std::vector<std::uint8_t> payload;
};

// The manager's own view of the link's framing, kept apart from the client's
// parser on purpose: it buffers the stream and searches it for the tag, where
// the client runs a byte-wise state machine, so a fault shared by both would
// have to be made twice.
class CManagerFrameCodec
{
public:
    explicit CManagerFrameCodec (std::uint32_t checkConstant) noexcept : m_CheckConstant (checkConstant) {}

    std::vector<std::uint8_t> Encode (const std::vector<std::uint8_t>& payload, const SFrameFaults& faults = {}) const;

    // Reader side: append what arrived, then take frames until Next gives false.
    void Append (const std::uint8_t* bytes, std::size_t count);
    bool Next (SDecodedFrame& frame);

    std::uint64_t GetSkippedBytes() const noexcept { return m_SkippedBytes; }

private:
    std::uint32_t CheckValue (const std::uint8_t* payload, std::size_t count) const noexcept;
    void Compact();

    std::uint32_t m_CheckConstant;
    std::vector<std::uint8_t> m_Buffer;
    std::size_t m_Start = 0;
    std::uint64_t m_SkippedBytes = 0;
};

} // namespace CPMGR
