#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;
using CPNS::ParameterID;
using CPNS::SectionID;
using CPNS::UTF8String;
using CPNS::Value;
using Reply = CCPMessage_SM_GetDeviceInfoReply;

namespace
{
const ParameterID parameter (0x0004000300020001ull);

Value Val (std::uint16_t raw)
{
    Value v;
    v.Set32 (0x1001, 0xA0000000u + raw);
    v.SetRawValue (raw, false);
    return v;
}

// The 24 bytes of a reply that has nothing but its description word.
Bytes BareReply (std::uint32_t word)
{
    Reply reply (1, Dev (1));
    Bytes bytes = Serialise (reply);
    bytes[20] = (std::uint8_t)word;
    bytes[21] = (std::uint8_t) (word >> 8);
    bytes[22] = (std::uint8_t) (word >> 16);
    bytes[23] = (std::uint8_t) (word >> 24);
    return bytes;
}
} // namespace

TEST (DeviceInfoReplyLayout, presenceBitsAndAlignmentPointsPlaceTheFields)
{
    EXPECT_EQ (Serialise (Reply (1, Dev (1))).size(), 24u);
    EXPECT_EQ (Parse (BareReply (0x00000001))->GetSize(), 24u);

    Reply name (1, Dev (1));
    name.SetName (2, "abc");
    const Bytes nameBytes = Serialise (name);
    EXPECT_EQ (Bytes (nameBytes.begin(), nameBytes.begin() + 6), Hex ("01 23 02 10 24 00"));
    // Word, text 1 at 24, aligned to 32, number 1 at 32, final alignment.
    EXPECT_EQ (Bytes (nameBytes.begin() + 18, nameBytes.end()),
               Hex ("00 00  01 01 02 00  03 00 61 62 63  00 00 00  02 00  00 00"));

    Reply info (1, Dev (1));
    info.SetDeviceInformation (DeviceID (0x0A0B, 0x0C0D, 0x01020304, 0x0E0F), 1, 2, 3, 4, 5, 6, 7, 0xAABBCCDD, "", "");
    const Bytes infoBytes = Serialise (info);
    ASSERT_EQ (infoBytes.size(), 76u);
    EXPECT_EQ (Bytes (infoBytes.begin() + 20, infoBytes.end()),
               Hex ("02 f3 01 00  00 00  00 00"            // word, empty text 1, alignment
                    "0b 0a 0d 0c 04 03 02 01 0f 0e  00 00" // parent at 28, alignment to 40
                    "01 00 00 00 04 00 00 00"              // input pair: own input, input
                    "02 00 00 00 05 00 00 00"              // output pair
                    "03 00 00 00 06 00 00 00 07 00 00 00"  // own device, device, extended
                    "00 00  00 00"                         // empty text 2 at 68, alignment
                    "dd cc bb aa"));                       // groups at 72

    Reply modifier (1, Dev (1));
    modifier.SetModifierParameterDefinition ({}, {}, "", 0, 0, "a", "bcd", "e", 0, 0, 0, 0);
    const Bytes modifierBytes = Serialise (modifier);
    // Empty text 1 at 24, parameter at 28, section at 36, numbers at 46, texts
    // 2 to 4 from 58: text 3 and text 4 each start on an even offset.
    ASSERT_EQ (modifierBytes.size(), 72u);
    EXPECT_EQ (Bytes (modifierBytes.begin() + 58, modifierBytes.end()),
               Hex ("01 00 61  00  03 00 62 63 64  00  01 00 65  00"));
}

TEST (DeviceInfoReplyLayout, textArraysGrowAndStopAtTheirLimit)
{
    Reply reply (1, Dev (1));
    EXPECT_FALSE (reply.AppendTextArrayItem ("x")) << "no Begin before";
    ASSERT_TRUE (reply.BeginTextArray (0, 0, "t0"));
    EXPECT_FALSE (reply.AppendIndexedTextArrayItem (1, "x")) << "other array kind";
    for (int i = 1; i < 11; ++i)
        ASSERT_TRUE (reply.AppendTextArrayItem (UTF8String::FromInt (i) += "t"));
    ASSERT_EQ (reply.GetTextArrayCount(), 11u);
    UTF8String text;
    ASSERT_TRUE (reply.GetTextArrayItem (9, text));
    EXPECT_STREQ (text.GetText(), "9t");
    EXPECT_FALSE (reply.GetTextArrayItem (11, text));

    // Fill to exactly 1024 bytes; one more byte of text is refused and changes nothing.
    const std::uint32_t before = reply.GetSize();
    const std::string filler (1024 - ((before + 1) & ~1u) - 2, 'f');
    ASSERT_TRUE (reply.AppendTextArrayItem (filler.c_str()));
    EXPECT_EQ (reply.GetSize(), 1024u);
    EXPECT_FALSE (reply.AppendTextArrayItem (""));
    EXPECT_EQ (reply.GetSize(), 1024u);
    EXPECT_EQ (reply.GetTextArrayCount(), 12u);

    Reply indexed (1, Dev (1));
    ASSERT_TRUE (indexed.BeginIndexedTextArray (0, 0, 0, "a"));
    EXPECT_FALSE (indexed.AppendTextArrayItem ("x")) << "a plain text onto an indexed array";
    const std::string big (1022 - ((indexed.GetSize() + 1) & ~1u) - 2, 'g');
    EXPECT_TRUE (indexed.AppendIndexedTextArrayItem (1, big.c_str()));
    EXPECT_FALSE (indexed.AppendIndexedTextArrayItem (2, ""));
    EXPECT_EQ (indexed.GetNumberArray().size(), indexed.GetTextArrayCount());

    // A new Begin discards the entries of the last one.
    ASSERT_TRUE (indexed.BeginTextArray (0, 0, "only"));
    EXPECT_EQ (indexed.GetTextArrayCount(), 1u);
    EXPECT_EQ (indexed.GetNumberArray().size(), 0u);

    Reply five (1, Dev (1));
    five.BeginTextArray (0, 0, "0");
    for (int i = 1; i < 5; ++i)
        five.AppendTextArrayItem ("n");
    EXPECT_FALSE (five.GetTextArrayItem (5, text));
}

TEST (DeviceInfoReplyLayout, fieldsAnnouncedButMissingAreRefused)
{
    // Every presence bit alone, on a reply that ends right after its word.
    for (int bit = 8; bit < 32; ++bit)
        EXPECT_EQ (Parse (BareReply ((1u << bit) | 0x01)), nullptr) << "bit 0x" << std::hex << (1u << bit);

    // Value 1 announced, 11 of its 12 bytes present.
    Reply values (1, Dev (1));
    values.SetParameterValues (parameter, Val (1), Val (2), Val (3));
    Bytes oneValue = Serialise (values);
    oneValue[23] = 0x01; // only the value 1 bit above the type
    oneValue[20] = 0x1E;
    oneValue[21] = oneValue[22] = 0;
    EXPECT_NE (Parse (Bytes (oneValue.begin(), oneValue.begin() + 36)), nullptr);
    EXPECT_EQ (Parse (Bytes (oneValue.begin(), oneValue.begin() + 35)), nullptr);

    // Array counts beyond the bytes left, up to the largest a count can say.
    for (const std::uint16_t count : {(std::uint16_t)3, (std::uint16_t)0x7FFF, (std::uint16_t)0xFFFF})
    {
        for (const std::uint32_t array : {(std::uint32_t)Reply::numberArray, (std::uint32_t)Reply::textArray})
        {
            Bytes bytes = BareReply (array | 0x22);
            bytes.push_back ((std::uint8_t)count);
            bytes.push_back ((std::uint8_t) (count >> 8));
            bytes.insert (bytes.end(), 4, 0); // room for two numbers or two empty texts
            EXPECT_EQ (Parse (bytes), nullptr) << "count " << count << " array 0x" << std::hex << array;
        }
    }

    // A text of the array that overruns.
    Reply array (1, Dev (1));
    array.BeginTextArray (0, 0, "abc");
    Bytes overrun = Serialise (array);
    overrun[30] = 4;
    EXPECT_EQ (Parse (overrun), nullptr);
}
