/*
 * Sends a set of 19-byte records through both halves of the snapshot data object. Collect cuts the
 * bytes into blocks behind an 8-byte header, and Restore puts such blocks together and hands the
 * whole to a callback. The object keeps the open transfer between calls while the caller carries
 * the position, passing each returned nextOffset or endOffset to the following call, from 0 on.
 * The refusal tests check the status and that no transfer stays open behind a failure.
 */
#include "SnapshotTestSupport.h"

#include "chordplex/core/InternalSnapshotData.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

using CPCHAI::CInternalSnapshotData;
using SnapshotTest::DisdBlock;

namespace
{
// 60 destination records of 19 bytes, each byte telling where it stands.
std::vector<std::uint8_t> Records (std::size_t count = 60)
{
    std::vector<std::uint8_t> bytes (count * CInternalSnapshotData::kRecordSize);
    // 7 is odd, so the values repeat after 256 bytes and not sooner. Block data starts at 504 and
    // 1008, neither a multiple of 256, so blocks joined in the wrong order or place would not
    // compare equal.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (std::uint8_t) (i * 7 + 3);
    return bytes;
}

} // namespace

TEST (InternalSnapshotData, aCollectLargerThanOneBlockSplitsAndRestoresIntoAFreshDevice)
{
    // 1140 bytes in blocks of at most 512: 504 data bytes each after the 8-byte header, then 132.
    const std::vector<std::uint8_t> records = Records();
    CInternalSnapshotData source;
    std::vector<CInternalSnapshotData::Collected> blocks;
    std::uint32_t offset = 0;
    int reads = 0;
    for (;;)
    {
        blocks.push_back (source.Collect (offset, 512,
                                          [&]
                                          {
                                              ++reads;
                                              return records;
                                          }));
        ASSERT_EQ (blocks.back().status, 0);
        // More than five blocks ends the loop as well, so a Collect that never says last fails the
        // count below instead of running on.
        if (blocks.back().last || blocks.size() > 5)
            break;
        offset = blocks.back().nextOffset;
    }
    EXPECT_EQ (reads, 1) << "the records are read once, at offset 0";
    ASSERT_EQ (blocks.size(), 3u);
    const std::uint32_t next[] = {504, 1008, 1140};
    const std::size_t sizes[] = {512, 512, 140};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (blocks[i].nextOffset, next[i]);
        EXPECT_EQ (blocks[i].block.size(), sizes[i]);
        EXPECT_EQ (blocks[i].last, i == 2);
        // The total is little-endian, 0x0474 = 1140, and stands in all three headers; it is not
        // the length of the block it precedes.
        const std::vector<std::uint8_t> header (blocks[i].block.begin(), blocks[i].block.begin() + 8);
        EXPECT_EQ (header, (std::vector<std::uint8_t>{'D', 'I', 'S', 'D', 0x74, 0x04, 0x00, 0x00})) << "total 1140";
    }
    EXPECT_FALSE (source.IsOpen());
    EXPECT_TRUE (source.Collect (1140, 512, {}).empty) << "past the end: a reply without data";

    CInternalSnapshotData fresh;
    std::vector<std::uint8_t> restored;
    std::uint32_t at = 0;
    for (const auto& b : blocks)
    {
        // The offset counts record bytes without their headers, so the second block goes in at
        // 504, not 512. The callback's 0 is a status of its own.
        const auto result = fresh.Restore (at, b.block.data(), (std::uint16_t)b.block.size(), b.last,
                                           [&] (const std::vector<std::uint8_t>& all)
                                           {
                                               restored = all;
                                               return (std::uint8_t)0;
                                           });
        EXPECT_EQ (result.status, 0);
        EXPECT_EQ (result.endOffset, b.nextOffset);
        at = result.endOffset;
    }
    EXPECT_EQ (restored, records);
    EXPECT_FALSE (fresh.IsOpen());
}

TEST (InternalSnapshotData, badBlocksEndTheRestoreWithTheirOwnStatusAndLeaveNothingStored)
{
    struct Row
    {
        const char* what;
        std::uint32_t offset;
        std::vector<std::uint8_t> block;
        bool last;
        std::uint8_t status;
    };
    // A 19 in the last column is a status, not the record size that happens to share the number.
    const Row rows[] = {
        {"shorter than its header", 0, {'D', 'I', 'S', 'D', 0, 0, 0}, true, 26},
        {"without the letters", 0, {'D', 'I', 'S', 'X', 19, 0, 0, 0}, true, 1},
        {"a continuation with no restore begun", 19, DisdBlock (38, std::vector<std::uint8_t> (19, 1)), true, 19},
        {"data beyond the announced total", 0, DisdBlock (19, std::vector<std::uint8_t> (20, 1)), true, 19},
        {"an announced total too large to hold", 0, DisdBlock (0xFFFFFFF0u, std::vector<std::uint8_t> (4, 1)), false,
         7},
        {"records of a wrong length", 0, DisdBlock (20, std::vector<std::uint8_t> (20, 1)), true, 5},
    };
    for (const Row& row : rows)
    {
        CInternalSnapshotData data;
        int handedOver = 0;
        const auto result = data.Restore (row.offset, row.block.data(), (std::uint16_t)row.block.size(), row.last,
                                          [&] (const std::vector<std::uint8_t>&)
                                          {
                                              ++handedOver;
                                              return (std::uint8_t)0;
                                          });
        EXPECT_EQ (result.status, row.status) << row.what;
        EXPECT_EQ (handedOver, 0) << row.what;
        EXPECT_FALSE (data.IsOpen()) << row.what;
        // Status 5 comes after the whole announced data has arrived, 20 bytes of 20, which is no
        // multiple of 19; its end offset is left out of this check.
        if (row.status != 5)
        {
            EXPECT_EQ (result.endOffset, 0u) << row.what;
        }
    }

    CInternalSnapshotData data;
    // 38 bytes are announced and 19 stored; 19 + 20 = 39 then runs past the total. The last block
    // would have ended exactly at 38, so its refusal shows that the failure dropped the first 19
    // bytes too.
    const auto first = DisdBlock (38, std::vector<std::uint8_t> (19, 1));
    ASSERT_EQ (data.Restore (0, first.data(), (std::uint16_t)first.size(), false, {}).status, 0);
    const auto past = DisdBlock (38, std::vector<std::uint8_t> (20, 1));
    EXPECT_EQ (data.Restore (19, past.data(), (std::uint16_t)past.size(), true, {}).status, 19);
    const auto rest = DisdBlock (38, std::vector<std::uint8_t> (19, 1));
    EXPECT_EQ (data.Restore (19, rest.data(), (std::uint16_t)rest.size(), true, {}).status, 19)
        << "the failed restore left nothing to continue";
}

TEST (InternalSnapshotData, aCollectWhoseLongestBlockCannotHoldOneByteIsNotServed)
{
    CInternalSnapshotData data;
    // The header takes 8 bytes, so 9 is the smallest length that moves the transfer on, by one
    // data byte.
    for (std::uint16_t longest : {0, 7, 8})
        EXPECT_EQ (data.Collect (0, longest, [] { return Records (2); }).status, 1) << longest;
    const auto one = data.Collect (0, 9, [] { return Records (2); });
    EXPECT_EQ (one.status, 0);
    EXPECT_EQ (one.block.size(), 9u);
    EXPECT_EQ (one.nextOffset, 1u);
}

TEST (InternalSnapshotData, aCollectWhoseRecordsFindNoMemoryIsNotServedAndLeavesNothingOpen)
{
    CInternalSnapshotData data;
    // 1024 - 8 = 1016 of the 1140 bytes go out, so this collect is still open when the next one
    // starts at 0.
    ASSERT_EQ (data.Collect (0, 1024, [] { return Records(); }).status, 0);
    const auto refused = data.Collect (0, 1024, []() -> std::vector<std::uint8_t> { throw std::bad_alloc(); });
    EXPECT_EQ (refused.status, 1);
    EXPECT_FALSE (refused.empty) << "not an answer that there is nothing to say";
    EXPECT_FALSE (data.IsOpen());
    EXPECT_TRUE (data.Collect (1016, 1024, [] { return Records(); }).empty) << "the earlier collect was dropped";
}
