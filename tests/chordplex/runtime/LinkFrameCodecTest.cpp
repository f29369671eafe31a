/*
 * Checks that the encoder and the parser agree on the frame layout: a four-byte tag, a length, the
 * payload and a check value, the numbers being little-endian. Streams are built from encoded
 * frames and from hand-made broken ones, then fed to a parser that writes each payload into room
 * supplied by a sink. The sink records which payloads were accepted and which were handed back. A
 * bad frame may cost only itself, however the stream is cut.
 */
#include "chordplex/runtime/FrameEncoder.h"
#include "chordplex/runtime/FrameParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using CPG::CFrameEncoder;
using CPG::CFrameParser;
using Bytes = std::vector<std::uint8_t>;

namespace
{
constexpr std::uint32_t kConstant = CPG::kDefaultFrameCheckConstant;

Bytes Frame (const Bytes& payload, std::uint32_t constant = kConstant)
{
    Bytes frame (payload.size() + CPG::kFrameOverhead);
    // Encode gets the whole capacity and returns the bytes it wrote, or 0 when they don't fit;
    // trimming to that result makes a failed encode show up as an empty frame.
    frame.resize (
        CFrameEncoder::Encode (payload.data(), (std::uint32_t)payload.size(), frame.data(), frame.size(), constant));
    return frame;
}

// A frame with any length field and check value, built by hand.
Bytes RawFrame (std::uint32_t lengthField, const Bytes& payload, std::uint32_t check)
{
    Bytes frame{0xAB, 0xEB, 0xAF, 0xEC};
    // Lowest byte first: 1501 is 0x5DD and goes out as DD 05 00 00. The length is written as
    // given, even when it disagrees with the payload.
    for (int i = 0; i < 4; ++i)
        frame.push_back ((std::uint8_t) (lengthField >> (8 * i)));
    frame.insert (frame.end(), payload.begin(), payload.end());
    for (int i = 0; i < 4; ++i)
        frame.push_back ((std::uint8_t) (check >> (8 * i)));
    return frame;
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Collects good payloads; can refuse room to simulate a failed allocation.
class RecordingSink : public CFrameParser::ISink
{
public:
    // The parser fills this buffer between the two callbacks, so room must not be resized until
    // OnFrameEnd. A null return makes the parser drop the frame.
    std::uint8_t* OnFrameStart (std::uint32_t length) override
    {
        ++starts;
        if (refuseRoom)
            return nullptr;
        room.assign (length, 0);
        return room.data();
    }

    // False means the room was given out but its payload must not be used, after a wrong check or
    // a reset in mid-frame.
    void OnFrameEnd (bool checkMatched) override
    {
        if (checkMatched)
            payloads.push_back (room);
        else
            ++rejected;
    }

    Bytes room;
    std::vector<Bytes> payloads;
    int starts = 0;
    int rejected = 0;
    bool refuseRoom = false;
};

// The last piece may be shorter than the others. A chunk of 0 would never advance, so callers pass
// at least 1.
void FeedInChunks (CFrameParser& parser, const Bytes& stream, std::size_t chunk)
{
    for (std::size_t at = 0; at < stream.size(); at += chunk)
        parser.Feed (stream.data() + at, std::min (chunk, stream.size() - at));
}

// Ends in the tag's first byte, so a parser that looked for tags inside a payload would stumble
// here.
const Bytes kGood{0x10, 0x20, 0x30, 0xAB};
const Bytes kNext{0x01, 0x02, 0x03, 0x04, 0x05};

struct StreamCase
{
    const char* name;
    Bytes stream;
    std::vector<Bytes> expected;
};

// Each stream ends with a good frame, which shows that the parser found its way back. The
// zero-length frame carries the check value that fits an empty payload, so only its length can be
// the reason for dropping it.
std::vector<StreamCase> StreamCases()
{
    const Bytes big (1500, 0xEE);
    return {
        {"twoFramesBackToBack", Frame (kGood) + Frame (kNext), {kGood, kNext}},
        {"garbageBeforeAFrameIsSkipped", Bytes{1, 2, 3, 0xEB, 0xAF} + Frame (kGood), {kGood}},
        {"garbageEndingInTheFirstTagByte", Bytes{7, 7, 0xAB} + Frame (kGood), {kGood}},
        {"partialTagBeforeAFrame", Bytes{0xAB, 0xEB, 0xAF} + Frame (kGood), {kGood}},
        {"zeroLengthIsDropped", RawFrame (0, {}, kConstant) + Frame (kNext), {kNext}},
        {"lengthAboveFifteenHundredIsDropped", RawFrame (1501, Bytes (1501, 1), 0) + Frame (kNext), {kNext}},
        {"hugeLengthIsDropped", RawFrame (0xFFFFFFFF, {}, 0) + Frame (kNext), {kNext}},
        {"wrongCheckIsDropped", Frame (kGood, kConstant ^ 1) + Frame (kNext), {kNext}},
        {"largestAcceptedPayload", Frame (big), {big}},
    };
}
} // namespace

TEST (LinkFrameCodec, encodesTagLengthPayloadAndCheckLittleEndian)
{
    // The check is the sum of the payload bytes XORed with the constant; here the sum is 1 + 2 +
    // 255 = 0x102.
    const std::uint32_t check = (0x01 + 0x02 + 0xFF) ^ kConstant;
    const Bytes expected{0xAB,
                         0xEB,
                         0xAF,
                         0xEC,
                         3,
                         0,
                         0,
                         0,
                         0x01,
                         0x02,
                         0xFF,
                         (std::uint8_t)check,
                         (std::uint8_t) (check >> 8),
                         (std::uint8_t) (check >> 16),
                         (std::uint8_t) (check >> 24)};
    EXPECT_EQ (Frame ({0x01, 0x02, 0xFF}), expected);

    // An empty payload's check value is the constant itself.
    EXPECT_EQ (Frame ({}), RawFrame (0, {}, kConstant));

    // Four payload bytes need 4 + 12 = 16, two more than there is room for.
    Bytes tooSmall (14);
    EXPECT_EQ (CFrameEncoder::Encode (kGood.data(), 4, tooSmall.data(), tooSmall.size()), 0u);
    EXPECT_EQ (Frame (Bytes (1488, 1)).size(), 1500u);
}

TEST (LinkFrameCodec, cutsEveryStreamTheSameWayHoweverItIsSplit)
{
    for (const auto& test : StreamCases())
    {
        // Pieces of 1 split every field, 3 and 7 drift across the four-byte fields, and 100000
        // delivers each stream whole.
        for (const std::size_t chunk : {std::size_t (1), std::size_t (3), std::size_t (7), std::size_t (100000)})
        {
            SCOPED_TRACE (std::string (test.name) + " in chunks of " + std::to_string (chunk));
            RecordingSink sink;
            CFrameParser parser (sink);
            FeedInChunks (parser, test.stream, chunk);
            EXPECT_EQ (sink.payloads, test.expected);
            EXPECT_EQ (parser.GetState(), CFrameParser::State::Hunt);
        }
    }
}

TEST (LinkFrameCodec, badFramesAreCountedAndHandBackTheirRoom)
{
    RecordingSink sink;
    CFrameParser parser (sink);
    // Encoding with constant 0 leaves the bare sum as check value, which the parser's constant
    // rejects. The two bad lengths fall at the header, before any room is asked for.
    const Bytes stream = Frame (kGood, 0) + RawFrame (0, {}, 0) + RawFrame (1501, {}, 0) + Frame (kNext);
    parser.Feed (stream.data(), stream.size());

    EXPECT_EQ (parser.GetDroppedCount(), 3u);
    EXPECT_EQ (sink.starts, 2);   // only lengths 1..1500 ask for room
    EXPECT_EQ (sink.rejected, 1); // and the room of the bad check comes back
    ASSERT_EQ (sink.payloads.size(), 1u);
}

TEST (LinkFrameCodec, aFrameWithoutRoomIsDroppedAndTheNextOneStillArrives)
{
    RecordingSink sink;
    sink.refuseRoom = true;
    CFrameParser parser (sink);
    const Bytes refused = Frame (kGood);
    parser.Feed (refused.data(), refused.size());
    sink.refuseRoom = false;
    const Bytes next = Frame (kNext);
    parser.Feed (next.data(), next.size());

    EXPECT_EQ (parser.GetDroppedCount(), 1u);
    EXPECT_EQ (sink.payloads, std::vector<Bytes>{kNext});
}

TEST (LinkFrameCodec, resetDropsAHalfReadFrame)
{
    RecordingSink sink;
    CFrameParser parser (sink);
    const Bytes frame = Frame (kGood);
    // Ten bytes are the eight of tag and length plus two of the payload, so room has been handed
    // out and Reset must give it back.
    parser.Feed (frame.data(), 10);
    EXPECT_EQ (parser.GetState(), CFrameParser::State::Payload);
    parser.Reset();
    EXPECT_EQ (sink.rejected, 1);
    parser.Feed (frame.data(), frame.size());
    ASSERT_EQ (sink.payloads.size(), 1u);
    EXPECT_EQ (sink.payloads[0], kGood);
}
