/*
 * Builds and recognises frames made of a four-byte tag, a length, the payload and a check value.
 * Received bytes of any split go in through Append, and Next is then called until it returns
 * false. m_Start marks the first unconsumed byte, and an unfinished frame stays there until more
 * bytes arrive.
 */
#include "tools/cpmanager/ManagerFrameCodec.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <algorithm>
#include <numeric>

namespace CPMGR
{

namespace
{
const std::uint8_t kTag[4] = {0xAB, 0xEB, 0xAF, 0xEC};
constexpr std::size_t kMaxPayload = 1500;
} // namespace

// Covers the payload only, not the tag or length: bytes 1, 2 and 3 sum to 6, which is then XORed
// with the constant.
std::uint32_t CManagerFrameCodec::CheckValue (const std::uint8_t* payload, std::size_t count) const noexcept
{
    const std::uint32_t sum = std::accumulate (payload, payload + count, std::uint32_t{0},
                                               [] (std::uint32_t a, std::uint8_t b) { return a + b; });
    return sum ^ m_CheckConstant;
}

std::vector<std::uint8_t> CManagerFrameCodec::Encode (const std::vector<std::uint8_t>& payload,
                                                      const SFrameFaults& faults) const
{
    // The 12 extra bytes are the tag, the length and the check value, four each.
    std::vector<std::uint8_t> bytes (faults.garbageBefore.size() + payload.size() + 12);
    CPG::CWireWriter writer (bytes.data(), bytes.size());
    writer.WriteBytes (faults.garbageBefore.data(), faults.garbageBefore.size());
    writer.WriteBytes (kTag, sizeof kTag);
    // A length fault changes only the number written; the whole payload still follows.
    writer.WriteU32 (faults.lengthField.value_or ((std::uint32_t)payload.size()));
    writer.WriteBytes (payload.data(), payload.size());
    writer.WriteU32 (CheckValue (payload.data(), payload.size()) + (faults.corruptCheck ? 1u : 0u));
    return bytes;
}

void CManagerFrameCodec::Append (const std::uint8_t* bytes, std::size_t count)
{
    m_Buffer.insert (m_Buffer.end(), bytes, bytes + count);
}

// True means a tag with a length was consumed, good or bad, so check lengthAccepted and
// checkMatched. After false, ignore what frame holds.
bool CManagerFrameCodec::Next (SDecodedFrame& frame)
{
    const auto begin = m_Buffer.begin() + (std::ptrdiff_t)m_Start;
    const auto tag = std::search (begin, m_Buffer.end(), std::begin (kTag), std::end (kTag));
    if (tag == m_Buffer.end())
    {
        // Keep a tail that could be the start of a tag split over two reads.
        const std::size_t available = m_Buffer.size() - m_Start;
        // At most three bytes stay: of ten bytes without a tag, seven are skipped.
        const std::size_t keep = std::min<std::size_t> (available, sizeof kTag - 1);
        m_SkippedBytes += available - keep;
        m_Start = m_Buffer.size() - keep;
        Compact();
        return false;
    }

    const std::size_t tagAt = (std::size_t) (tag - m_Buffer.begin());
    m_SkippedBytes += tagAt - m_Start;
    m_Start = tagAt;

    CPG::CWireReader reader (m_Buffer.data() + tagAt, m_Buffer.size() - tagAt);
    std::uint32_t length = 0;
    if (! reader.Skip (sizeof kTag) || ! reader.ReadU32 (length))
    {
        Compact();
        return false;
    }

    frame = SDecodedFrame{};
    frame.lengthField = length;
    // Rejected at once, since waiting for the bytes of a damaged length could stall the stream.
    if (length == 0 || length > kMaxPayload)
    {
        // Give up on this tag only; what follows it is searched again.
        m_Start = tagAt + sizeof kTag;
        Compact();
        return true;
    }

    const std::uint8_t* payload = nullptr;
    std::uint32_t check = 0;
    if (! reader.ReferBytes (payload, length) || ! reader.ReadU32 (check))
    {
        Compact();
        return false;
    }

    frame.lengthAccepted = true;
    frame.payload.assign (payload, payload + length);
    frame.checkMatched = check == CheckValue (payload, length);
    // Moves past the whole frame even when the check failed; a 5-byte payload takes 17 bytes.
    m_Start = tagAt + reader.Position();
    Compact();
    return true;
}

void CManagerFrameCodec::Compact()
{
    if (m_Start == 0)
        return;
    if (m_Start == m_Buffer.size())
    {
        m_Buffer.clear();
        m_Start = 0;
    }
    else if (m_Start > 65536)
    {
        // Erasing moves all remaining bytes, so it waits until more than 65536 are consumed.
        // Pointers into the buffer are invalid afterwards.
        m_Buffer.erase (m_Buffer.begin(), m_Buffer.begin() + (std::ptrdiff_t)m_Start);
        m_Start = 0;
    }
}

} // namespace CPMGR
