/*
 * Checks how the machine information and neighbourhood messages are written to bytes and read
 * back. The rows of a case table pair a builder with a check and the expected wire size, and go to
 * CheckMessageCases. Two further tests look at single byte positions and at input that ends too
 * early. The information reply is the hard one: its format word decides which addresses and which
 * body follow, so Info fills the fields whatever the format, and CheckInfo compares just those
 * that the format carries.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_SM_Machine.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::UTF8String;

namespace
{
// The parameter is the last byte, so a test that takes one address for another fails its
// comparison.
CTransportAddress Mac (std::uint8_t last)
{
    CTransportAddress address;
    address.SetMAC (0xA0, 0xA1, 0xA2, 0xA3, 0xA4, last);
    return address;
}

std::function<std::unique_ptr<CCPMessage_Generic>()> Info (std::uint16_t format, const char* text)
{
    // The lambda copies the text pointer, not the characters, so the text must outlive the case;
    // the callers pass string literals.
    return [=]
    {
        auto reply = std::make_unique<CCPMessage_SM_MachineInformationReply> (1, Dev (1), format, Mac (1));
        reply->SetSecondAddress (Mac (2));
        for (int i = 0; i < 6; ++i)
            reply->SetWord (i, 0x1000u + (std::uint32_t)i);
        // The values need more than 32 bits, so a long cut to a word would read back as 2 instead
        // of 0x100000002.
        for (int i = 0; i < 3; ++i)
            reply->SetLong (i, 0x100000000ull + (std::uint64_t)i);
        for (int i = 0; i < 4; ++i)
            reply->SetShort (i, (std::uint16_t) (0x20 + i));
        reply->SetByte (0x77);
        reply->SetText (UTF8String (text));
        return std::unique_ptr<CCPMessage_Generic> (std::move (reply));
    };
}

void CheckInfo (const CCPMessage_Generic& m, std::uint16_t format, const char* text)
{
    auto& r = As<CCPMessage_SM_MachineInformationReply> (m);
    EXPECT_EQ (r.GetFormat(), format);
    EXPECT_EQ (r.GetFirstAddress().Compare (Mac (1)), 0);
    if (r.HasSecondAddress())
    {
        EXPECT_EQ (r.GetSecondAddress().Compare (Mac (2)), 0);
    }
    // Where a kind carries several words or longs, the last one is compared. Kind 0x008 holds two
    // words and four shorts, 16 bytes in all.
    switch (r.GetBodyKind())
    {
        case 0x008:
            EXPECT_EQ (r.GetWord (1), 0x1001u);
            EXPECT_EQ (r.GetShort (3), 0x23);
            break;
        case 0x010:
            EXPECT_EQ (r.GetLong (2), 0x100000002ull);
            EXPECT_EQ (r.GetShort (0), 0x20);
            break;
        case 0x018:
        case 0x020:
            EXPECT_EQ (r.GetWord (5), 0x1005u);
            EXPECT_EQ (r.GetShort (0), 0x20);
            EXPECT_EQ (r.GetByte(), 0x77);
            break;
        // Format 0x0003 lands here: it has no body, which leaves the format, the address and the
        // text to compare.
        default:
            break;
    }
    EXPECT_STREQ (r.GetText().GetText(), text);
}

MessageCase InfoCase (const char* name, std::uint16_t format, const char* text, std::uint32_t size)
{
    return {name, Info (format, text), [=] (auto& m) { CheckInfo (m, format, text); }, size};
}
} // namespace

TEST (MachineMessages, roundTripEveryClassFieldByField)
{
    // The first 18 bytes are the header, a number and a device id. The information request adds
    // two 2-byte words and an 8-byte address, which makes 30. An information reply adds its format
    // and one address, 28, or 36 with a second one. The body comes next, then a 2-byte text length
    // and the text, so "mac" costs 5.
    CheckMessageCases ({
        {"MachineInformationRequest",
         []
         {
             auto request = std::make_unique<CCPMessage_SM_MachineInformationRequest> (3, Dev (1), 0x0102);
             request->SetSecondWord (0x0304);
             request->SetAddress (Mac (9));
             return std::unique_ptr<CCPMessage_Generic> (std::move (request));
         },
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_MachineInformationRequest> (m);
             EXPECT_EQ (r.GetKind(), 0x0102);
             EXPECT_EQ (r.GetSecondWord(), 0x0304);
             EXPECT_EQ (r.GetAddress().Compare (Mac (9)), 0);
         },
         30},
        InfoCase ("information, one address, words and shorts", 0x0008, "", 46),
        InfoCase ("information, two addresses, longs", 0x0011, "", 64),
        InfoCase ("information, two addresses, words", 0x001A, "mac", 36 + 28 + 5),
        InfoCase ("information, one address, words too", 0x0020, "", 28 + 28 + 2),
        InfoCase ("information, text alone", 0x0003, "hello", 28 + 7),
        {"MachineNeighbourhoodRequest",
         Make<CCPMessage_SM_MachineNeighbourhoodRequest> ((std::uint16_t)4, Dev (2), (std::uint8_t)0x5A),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_MachineNeighbourhoodRequest> (m).GetRequest(), 0x5A); }, 19},
        {"MachineNeighbourhoodReply",
         []
         {
             // The 28 bytes are the 18 leading ones, the own address and one count byte for each
             // list; the three listed addresses add 24.
             auto reply = std::make_unique<CCPMessage_SM_MachineNeighbourhoodReply> (5, Dev (3), Mac (0));
             reply->AddToFirstList (Mac (1));
             reply->AddToFirstList (Mac (2));
             reply->AddToSecondList (Mac (3));
             return std::unique_ptr<CCPMessage_Generic> (std::move (reply));
         },
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_MachineNeighbourhoodReply> (m);
             EXPECT_EQ (r.GetOwnAddress().Compare (Mac (0)), 0);
             ASSERT_EQ (r.GetFirstList().size(), 2u);
             EXPECT_EQ (r.GetFirstList()[1].Compare (Mac (2)), 0);
             ASSERT_EQ (r.GetSecondList().size(), 1u);
             EXPECT_EQ (r.GetSecondList()[0].Compare (Mac (3)), 0);
         },
         28 + 24},
    });
}

TEST (MachineMessages, conditionalLayoutsSitWhereTheFormatSays)
{
    CCPMessage_SM_MachineInformationReply one (1, Dev (1), 0x0008, Mac (1));
    one.SetWord (0, 0x11111111);
    Bytes bytes = Serialise (one);
    ASSERT_EQ (bytes.size(), 46u);
    // The format is at offset 18, the address at 20 as type, flags and six MAC bytes, and the
    // first word at 28. The body ends at 44, where the length of the empty text stands.
    EXPECT_EQ (Bytes (bytes.begin() + 18, bytes.begin() + 32), Hex ("08 00  07 00 a0 a1 a2 a3 a4 01  11 11 11 11"));
    EXPECT_EQ (bytes[44] | bytes[45] << 8, 0);

    CCPMessage_SM_MachineInformationReply two (1, Dev (1), 0x0011, Mac (1));
    two.SetSecondAddress (Mac (2));
    two.SetShort (0, 0xBEEF);
    bytes = Serialise (two);
    ASSERT_EQ (bytes.size(), 64u);
    // The second address moves the body from 28 to 36. Three longs fill 36 to 59, so the first
    // short is at 60.
    EXPECT_EQ (bytes[28], 7);
    EXPECT_EQ (bytes[35], 2);
    EXPECT_EQ (bytes[60] | bytes[61] << 8, 0xBEEF);

    CCPMessage_SM_MachineNeighbourhoodReply neighbours (1, Dev (1), Mac (0));
    neighbours.AddToFirstList (Mac (1));
    neighbours.AddToFirstList (Mac (2));
    EXPECT_EQ (Serialise (neighbours).size(), 44u);
    // The five adds past 255 are dropped; a count of 260 would wrap to 4 in its byte.
    for (int i = 0; i < 260; ++i)
        neighbours.AddToSecondList (Mac (3));
    EXPECT_EQ (neighbours.GetSecondList().size(), 255u) << "a list's count is a byte";
}

TEST (MachineMessages, announcedFieldsBeyondTheBytesAreRefused)
{
    // Three addresses announced, 20 bytes after the count.
    Bytes neighbours = Hex ("31 23 02 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00  07 00 00 00 00 00 00 00  03");
    // A count of 3 needs 24 bytes, so the third address is cut in half.
    neighbours.resize (neighbours.size() + 20, 0);
    EXPECT_EQ (Parse (neighbours), nullptr);
    // 255 addresses announced with a handful present.
    neighbours[26] = 0xFF;
    EXPECT_EQ (Parse (neighbours), nullptr);

    // A body kind that needs 26 bytes, given 25.
    Bytes info = Hex ("20 23 02 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00  10 00  07 00 00 00 00 00 00 01");
    info.resize (info.size() + 25, 0);
    EXPECT_EQ (Parse (info), nullptr);
    // Now 56 bytes: 28 up to the end of the first address, 26 of body (three longs and a short)
    // and a zero text length of 2, so the frame is whole and parses.
    info.resize (info.size() + 3, 0);
    EXPECT_NE (Parse (info), nullptr);

    // A second address announced but missing.
    EXPECT_EQ (
        Parse (Hex ("20 23 02 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00  01 00  07 00 00 00 00 00 00 01  07 00")),
        nullptr);
}
