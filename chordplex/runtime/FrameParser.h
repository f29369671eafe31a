#pragma once

#include "chordplex/runtime/FrameFormat.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace CPG
{

// Cuts a byte stream into frames. Bytes may arrive in any split; a bad frame
// (length 0 or above kMaxReceivedPayload, no room, wrong check value) is
// dropped and the parser hunts for the next tag. Payload bytes are copied once,
// straight into the room the sink hands out.
class CFrameParser
{
public:
    class ISink
    {
    public:
        virtual ~ISink() = default;
        // Room for a payload of `length` bytes (1..kMaxReceivedPayload), or null to drop it.
        virtual std::uint8_t* OnFrameStart (std::uint32_t length) = 0;
        // The room handed out by OnFrameStart is done with; the frame is good when checkMatched.
        virtual void OnFrameEnd (bool checkMatched) = 0;
    };

    enum class State
    {
        Hunt,
        Length,
        Payload,
        Trailer
    };

    explicit CFrameParser (ISink& sink, std::uint32_t checkConstant = kDefaultFrameCheckConstant) noexcept
        : m_Sink (sink), m_CheckConstant (checkConstant)
    {
    }

    // Reader thread only.
    void Feed (const std::uint8_t* bytes, std::size_t count) noexcept;

    // Drops a half-read frame (its room goes back to the sink as a bad frame).
    void Reset() noexcept;

    void SetCheckConstant (std::uint32_t constant) noexcept { m_CheckConstant = constant; }
    State GetState() const noexcept { return m_State; }

    // Frames whose tag was found but that were dropped, for any reason.
    // Any thread.
    std::uint64_t GetDroppedCount() const noexcept { return m_Dropped.load (std::memory_order_relaxed); }

private:
    void Hunt (std::uint8_t byte) noexcept;
    void StartPayload() noexcept;
    void FinishTrailer() noexcept;

    ISink& m_Sink;
    std::uint32_t m_CheckConstant;
    State m_State = State::Hunt;
    std::uint32_t m_TagMatched = 0;
    std::uint32_t m_FieldBytes = 0;
    std::uint32_t m_Length = 0;
    std::uint32_t m_Trailer = 0;
    std::uint32_t m_Check = 0;
    std::uint32_t m_Written = 0;
    std::uint8_t* m_Room = nullptr;
    std::atomic<std::uint64_t> m_Dropped{0};
};

} // namespace CPG
