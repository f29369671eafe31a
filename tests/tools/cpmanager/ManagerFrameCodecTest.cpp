/*
 * Pins down the manager's frame format byte by byte, then checks that decoding gives the same
 * frames however the stream is split. Encoding is compared with a hand-built frame, with and
 * without deliberate faults. Decoding joins garbage, good frames and faulty ones into one stream
 * and expects a record for each frame, the bad ones included.
 */
#include "tools/cpmanager/ManagerFrameCodec.h"

#include <gtest/gtest.h>

using CPMGR::CManagerFrameCodec;
using CPMGR::SDecodedFrame;
using CPMGR::SFrameFaults;
using Bytes = std::vector<std::uint8_t>;

namespace
{
constexpr std::uint32_t kConstant = 0x12345678;

// One append can complete several frames or none, so the codec is drained after each piece. The
// piece size must not be zero, or the loop would never advance.
std::vector<SDecodedFrame> DecodeInPieces (const Bytes& stream, std::size_t piece)
{
    CManagerFrameCodec codec (kConstant);
    std::vector<SDecodedFrame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece)
    {
        codec.Append (stream.data() + at, std::min (piece, stream.size() - at));
        SDecodedFrame frame;
        while (codec.Next (frame))
            frames.push_back (frame);
    }
    return frames;
}
} // namespace

TEST (ManagerFrameCodec, encodesTheFrameLayoutAndItsFaults)
{
    const CManagerFrameCodec codec (kConstant);
    // 3 ^ 0x12345678 is 0x1234567B, stored low byte first as 7B 56 34 12.
    const std::uint32_t check = (1 + 2) ^ kConstant;
    const Bytes plain{0xAB,
                      0xEB,
                      0xAF,
                      0xEC,
                      2,
                      0,
                      0,
                      0,
                      1,
                      2,
                      (std::uint8_t)check,
                      (std::uint8_t) (check >> 8),
                      (std::uint8_t) (check >> 16),
                      (std::uint8_t) (check >> 24)};
    EXPECT_EQ (codec.Encode ({1, 2}), plain);

    // The spoiled frame has two stray bytes, the tag at 2, the length at 6, the payload at 10 and
    // the check at 12. Only the check's low byte differs, 7C instead of 7B.
    const Bytes spoiled = codec.Encode ({1, 2}, SFrameFaults{true, 0xFFFFFFFFu, {9, 9}});
    ASSERT_EQ (spoiled.size(), plain.size() + 2);
    EXPECT_EQ (Bytes (spoiled.begin(), spoiled.begin() + 2), (Bytes{9, 9}));
    EXPECT_EQ (Bytes (spoiled.begin() + 6, spoiled.begin() + 10), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ (spoiled.back(), plain.back());
    EXPECT_EQ (spoiled[spoiled.size() - 4], (std::uint8_t) (check + 1));
}

TEST (ManagerFrameCodec, logsGoodAndBadFramesHoweverTheStreamIsCut)
{
    const CManagerFrameCodec codec (kConstant);
    // The next frame's tag starts with AB too, so the decoder must begin matching again at the
    // second AB.
    Bytes stream{0x01, 0xAB}; // garbage, ending in the tag's first byte
    // Length 1501 is refused while 1500 is accepted, which fixes the limit from both sides. The
    // refused frame's remaining bytes stay in the stream, and the last frame has to be found
    // beyond them.
    for (const Bytes& part : {codec.Encode ({7, 7, 7}), codec.Encode ({1}, SFrameFaults{true, {}, {}}),
                              codec.Encode ({5}, SFrameFaults{false, 1501u, {}}), codec.Encode (Bytes (1500, 4))})
        stream.insert (stream.end(), part.begin(), part.end());

    for (const std::size_t piece : {std::size_t (1), std::size_t (5), stream.size()})
    {
        SCOPED_TRACE (piece);
        const auto frames = DecodeInPieces (stream, piece);
        ASSERT_EQ (frames.size(), 4u);
        EXPECT_TRUE (frames[0].lengthAccepted && frames[0].checkMatched);
        EXPECT_EQ (frames[0].payload, (Bytes{7, 7, 7}));
        EXPECT_TRUE (frames[1].lengthAccepted);
        EXPECT_FALSE (frames[1].checkMatched);
        EXPECT_FALSE (frames[2].lengthAccepted);
        EXPECT_EQ (frames[2].lengthField, 1501u);
        EXPECT_TRUE (frames[3].checkMatched);
        EXPECT_EQ (frames[3].payload.size(), 1500u);
    }
}
