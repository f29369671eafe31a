/*
 * Runs a byte-driven state machine that turns a stream into frames: tag, length, payload, trailer,
 * then back to the tag. All progress lives in members, so a frame may span several Feed calls. The
 * sink lends the room for each accepted payload and gets exactly one OnFrameEnd for it, from
 * FinishTrailer or from Reset.
 */
#include "chordplex/runtime/FrameParser.h"

#include "chordplex/runtime/WireReader.h"

#include <algorithm>
#include <cstring>

namespace CPG
{

void CFrameParser::Feed (const std::uint8_t* bytes, std::size_t count) noexcept
{
    CWireReader reader (bytes, count);
    while (! reader.AtEnd())
    {
        if (m_State == State::Payload)
        {
            // Takes the smaller of what the frame still needs and what this call holds, so the
            // bytes after the payload are left for the trailer.
            const std::size_t missing = m_Length - m_Written;
            const std::size_t take = std::min (missing, reader.Remaining());
            const std::uint8_t* chunk = nullptr;
            if (! reader.ReferBytes (chunk, take))
                return;
            std::memcpy (m_Room + m_Written, chunk, take);
            m_Check += SumFrameBytes (chunk, take);
            m_Written += (std::uint32_t)take;
            if (m_Written == m_Length)
            {
                m_State = State::Trailer;
                m_FieldBytes = 0;
                m_Trailer = 0;
            }
            continue;
        }

        std::uint8_t byte = 0;
        if (! reader.ReadU8 (byte))
            return;

        switch (m_State)
        {
            case State::Hunt:
                Hunt (byte);
                break;

            case State::Length:
                // Low byte first: DC 05 00 00 gives 0x5DC = 1500, the longest payload accepted.
                m_Length |= (std::uint32_t)byte << (8 * m_FieldBytes);
                if (++m_FieldBytes == 4)
                    StartPayload();
                break;

            case State::Trailer:
                m_Trailer |= (std::uint32_t)byte << (8 * m_FieldBytes);
                if (++m_FieldBytes == 4)
                    FinishTrailer();
                break;

            case State::Payload:
                break;
        }
    }
}

void CFrameParser::Hunt (std::uint8_t byte) noexcept
{
    if (byte == kFrameTag[m_TagMatched])
    {
        if (++m_TagMatched == sizeof kFrameTag)
        {
            m_TagMatched = 0;
            m_State = State::Length;
            m_FieldBytes = 0;
            m_Length = 0;
        }
        return;
    }

    // A mismatching byte may itself begin the tag (garbage ending in 0xAB right
    // before a frame); the tag has no other self-overlap.
    m_TagMatched = (byte == kFrameTag[0]) ? 1 : 0;
}

void CFrameParser::StartPayload() noexcept
{
    // Set before the checks so that both early returns resume the hunt; the bytes of a refused
    // payload are then searched for a tag like any others.
    m_State = State::Hunt;
    if (m_Length == 0 || m_Length > kMaxReceivedPayload)
    {
        m_Dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    m_Room = m_Sink.OnFrameStart (m_Length);
    if (m_Room == nullptr)
    {
        m_Dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    m_State = State::Payload;
    m_Written = 0;
    m_Check = 0;
}

void CFrameParser::FinishTrailer() noexcept
{
    const bool matched = m_Trailer == (m_Check ^ m_CheckConstant);
    if (! matched)
        m_Dropped.fetch_add (1, std::memory_order_relaxed);
    // Cleared before the sink is told, because a room that is not null means an unfinished frame
    // to Reset, which would end it a second time.
    m_Room = nullptr;
    m_State = State::Hunt;
    m_Sink.OnFrameEnd (matched);
}

void CFrameParser::Reset() noexcept
{
    // Room is held from StartPayload until the trailer is complete, so a frame cut off in its tag
    // or length is forgotten without being counted or reported.
    if (m_Room != nullptr)
    {
        m_Room = nullptr;
        m_Dropped.fetch_add (1, std::memory_order_relaxed);
        m_Sink.OnFrameEnd (false);
    }
    m_State = State::Hunt;
    m_TagMatched = 0;
}

} // namespace CPG
