/*
 * Checks the warning and timing messages by round trip, by literal bytes and at their limits. A
 * warning holds two codes and two length-prefixed texts, the second starting on an even offset. A
 * timing message is a 16-byte head followed by 12-byte entries, 64 at the most. Timing and
 * CheckTiming share one formula for the entries, so a change to one needs the same change in the
 * other.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessage_Diag_Timing.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;

namespace
{
// Entry i gets the value 100 + i and the stamp 1000000 * i + 7, so entry 2 holds 102 and 2000007
// and a shifted entry cannot pass for its neighbour.
std::unique_ptr<CCPMessage_Generic> Timing (int entries)
{
    auto timing = std::make_unique<CCPMessage_Diag_Timing>();
    timing->SetCategory (3);
    timing->SetReference (0x01020304);
    for (int i = 0; i < entries; ++i)
        timing->AddEntry ((std::uint16_t) (100 + i), 1000000ull * (std::uint64_t)i + 7);
    return timing;
}

void CheckTiming (const CCPMessage_Generic& m, int entries)
{
    auto& t = dynamic_cast<const CCPMessage_Diag_Timing&> (m);
    EXPECT_EQ (t.GetCategory(), 3);
    EXPECT_EQ (t.GetReference(), 0x01020304u);
    // A wrong count ends this helper before the loop reads entries; the calling test itself goes
    // on.
    ASSERT_EQ (t.GetCount(), entries);
    for (int i = 0; i < entries; ++i)
    {
        std::uint16_t value = 0;
        std::uint64_t stamp = 0;
        ASSERT_TRUE (t.GetEntry ((std::uint16_t)i, value, stamp));
        EXPECT_EQ (value, 100 + i);
        EXPECT_EQ (stamp, 1000000ull * (std::uint64_t)i + 7);
    }
}

void CheckWarning (const CCPMessage_Generic& m, const char* title, const char* text)
{
    auto& w = dynamic_cast<const CCPMessage_HM_Warning&> (m);
    EXPECT_EQ (w.GetWarningCode(), 0x3001);
    EXPECT_EQ (w.GetLevel(), 0x2000);
    EXPECT_STREQ (w.GetTitle().GetText(), title);
    EXPECT_STREQ (w.GetText().GetText(), text);
}
} // namespace

TEST (DiagnosticsMessages, roundTripEveryClassFieldByField)
{
    // The 17-character title ends at 29 and needs a padding byte before the text's length at 30;
    // the 10-character one ends at 22 and needs none.
    CheckMessageCases ({
        {"warning, odd title",
         [] { return std::make_unique<CCPMessage_HM_Warning> (0x3001, 0x2000, "Task issue [VIMO]", "too many"); },
         [] (auto& m) { CheckWarning (m, "Task issue [VIMO]", "too many"); }, 30 + 2 + 8},
        {"warning, even title, empty text",
         [] { return std::make_unique<CCPMessage_HM_Warning> (0x3001, 0x2000, "Task issue", ""); },
         [] (auto& m) { CheckWarning (m, "Task issue", ""); }, 24},
        {"timing, empty", [] { return Timing (0); }, [] (auto& m) { CheckTiming (m, 0); }, 16},
        {"timing, three entries", [] { return Timing (3); }, [] (auto& m) { CheckTiming (m, 3); }, 16 + 36},
        {"timing, full", [] { return Timing (64); }, [] (auto& m) { CheckTiming (m, 64); }, 16 + 768},
    });
}

TEST (DiagnosticsMessages, bytesMatchTheLayouts)
{
    // A 5-byte title leaves one reserved byte at 17; the text's length is at 18.
    EXPECT_EQ (Serialise (CCPMessage_HM_Warning (0x7100, 0x2000, "Title", "ab")),
               Hex ("01 63 00 10 16 00  00 71  00 20  05 00 54 69 74 6c 65  00  02 00 61 62"));
    // An 18-byte title puts the text's length at 30: 32 bytes.
    const CCPMessage_HM_Warning eighteen (1, 2, "Too many destinat.", "");
    const Bytes bytes = Serialise (eighteen);
    ASSERT_EQ (bytes.size(), 32u);
    EXPECT_EQ (bytes[30] | bytes[31] << 8, 0);

    CCPMessage_Diag_Timing timing;
    timing.SetCategory (0xAA);
    timing.SetReference (0x11223344);
    timing.AddEntry (0x0102, 0x0807060504030201ull);
    // The size field reads 0x1c, 28, which is 16 + 12. In the entry two zero bytes separate the
    // 16-bit value from the 64-bit stamp.
    EXPECT_EQ (Serialise (timing),
               Hex ("01 5b 04 10 1c 00  aa 00  44 33 22 11  01 00  00 00  02 01 00 00  01 02 03 04 05 06 07 08"));
}

TEST (DiagnosticsMessages, readersOfTheEdgeCases)
{
    const Bytes warning = Serialise (CCPMessage_HM_Warning (5, 6, "abc", "defg"));
    CCPMessage_HM_Warning reread;
    // Nine bytes end in the middle of the level, before the title's length at 10.
    EXPECT_FALSE (reread.DeserializeFrom (warning.data(), 9));
    // A text that does not fit clears both codes and both texts.
    EXPECT_FALSE (reread.DeserializeFrom (warning.data(), warning.size() - 1));
    EXPECT_EQ (reread.GetWarningCode(), 0);
    EXPECT_EQ (reread.GetLevel(), 0);
    EXPECT_TRUE (reread.GetTitle().IsEmpty());

    // A count of 70 is read as 64 entries and needs 16 + 768 bytes.
    Bytes timing = Hex ("01 5b 04 10 00 00  00 00  00 00 00 00  46 00  00 00");
    // Exactly the room for 64 entries. The size field in the head stays 0, so the check rests on
    // the bytes handed in.
    timing.resize (16 + 768, 0);
    auto parsed = Parse (timing);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (dynamic_cast<CCPMessage_Diag_Timing&> (*parsed).GetCount(), 64);
    // With 783 bytes the last entry is one byte short, so the whole message is refused instead of
    // being read with 63 entries.
    timing.pop_back();
    EXPECT_EQ (Parse (timing), nullptr);

    // A 65th entry is dropped; entry 64 of a full table does not exist.
    CCPMessage_Diag_Timing full;
    for (int i = 0; i < 65; ++i)
        full.AddEntry ((std::uint16_t)i);
    EXPECT_EQ (full.GetCount(), 64);
    std::uint16_t value = 0;
    std::uint64_t stamp = 0;
    EXPECT_FALSE (full.GetEntry (64, value, stamp));
    // Value 63 in the last slot shows that the surplus entry, value 64, did not overwrite it.
    ASSERT_TRUE (full.GetEntry (63, value, stamp));
    EXPECT_EQ (value, 63);

    CCPMessage_Diag_Timing copy;
    copy.CopyFrom (full);
    EXPECT_EQ (copy.GetCount(), 64);
    // Clearing removes the entries but leaves the fixed head, hence 16 and not 0.
    copy.Clear();
    EXPECT_EQ (copy.GetSize(), 16u);
}
