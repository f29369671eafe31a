/*
 * Sends the device information request and reply through bytes and back, and pins down where the
 * reply's fields land. Built ties one builder call to the getters that must return its arguments
 * and to an expected size, and CheckMessageCases takes the resulting table. In a reply, the word
 * at offset 20 carries a type in its low byte and presence bits above it; the announced fields
 * follow from offset 24, with padding between them, so the sizes can be added up field by field.
 * The remaining tests compare literal bytes, fill a text array up to 1024 bytes and hand Parse
 * truncated replies, for which it must return null.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::UTF8String;
using Reply = CCPMessage_SM_GetDeviceInfoReply;

namespace
{
// A section takes 10 bytes on the wire and a parameter 8; the expected sizes below count on that.
const CPNS::SectionID section (0x4000000000000003ull, 2);
const CPNS::ParameterID parameter (0x0004000300020001ull);

CPNS::ControllerID Controller()
{
    CPNS::ControllerID c;
    c.SetFromWireOrder (7, 0x1003, 1);
    return c;
}

// A different raw gives a different value, for example 0x01020306 for Val (2), so values that land
// in each other's slots fail the comparison.
CPNS::Value Val (std::uint16_t raw)
{
    CPNS::Value v;
    v.Set32 (0x1001, 0x01020304u + raw);
    return v;
}

// A reply filled by one builder; the check compares every field the builder sets.
MessageCase Built (const char* name, std::function<void (Reply&)> build, std::function<void (const Reply&)> check,
                   std::uint32_t size)
{
    // The lambdas run after this function has returned, so they must capture build and check by
    // copy; references to the parameters would dangle.
    return {name,
            [=]
            {
                auto reply = std::make_unique<Reply> (0x0102, Dev (1));
                build (*reply);
                return std::unique_ptr<CCPMessage_Generic> (std::move (reply));
            },
            [=] (auto& m)
            {
                auto& r = As<Reply> (m);
                EXPECT_EQ (r.GetTransactionId(), 0x0102);
                check (r);
            },
            size};
}

// Compares the reply's numbers from number 1 upwards with the list. Numbers beyond the end of the
// list are not looked at, so a case has to list as many as it wants checked.
void Numbers (const Reply& r, std::initializer_list<int> expected)
{
    int n = 1;
    // The failure text uses n - 1 because n++ has already moved on when the message is built.
    for (const int v : expected)
        EXPECT_EQ (r.GetNumber (n++), v) << "number " << n - 1;
}
} // namespace

TEST (DeviceInformationMessages, requestRoundTrip)
{
    CheckMessageCases ({
        {"GetDeviceInfoRequest",
         Make<CCPMessage_SM_GetDeviceInfoRequest> ((std::uint16_t)5, Dev (2), (std::uint16_t)0x0302, (std::uint16_t)1,
                                                   (std::uint16_t)2, (std::uint16_t)3, (std::uint16_t)4, section,
                                                   parameter, Controller()),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_GetDeviceInfoRequest> (m);
             EXPECT_EQ (r.GetInfoKind(), 0x0302);
             // Arguments count from 1, so 1 and 4 are the two ends of the four passed in.
             EXPECT_EQ (r.GetArgument (1), 1);
             EXPECT_EQ (r.GetArgument (4), 4);
             EXPECT_EQ (r.GetSectionID(), section);
             EXPECT_EQ (r.GetParameterID(), parameter);
             EXPECT_EQ (r.GetControllerID(), Controller());
         },
         52},
    });
}

TEST (DeviceInformationMessages, everyBuilderRoundTrips)
{
    CheckMessageCases ({
        Built (
            "SetName", [] (Reply& r) { r.SetName (2, UTF8String ("abc")); },
            [] (const Reply& r)
            {
                // The low byte 0x01 is the type, 0x100 announces text 1 and 0x20000 announces
                // number 1. Size: the text takes 2 + 3 bytes from 24 to 29, the number starts at
                // the next multiple of 4, 32, and its end at 34 is padded to 36.
                EXPECT_EQ (r.GetDescription(), 0x00020101u);
                EXPECT_STREQ (r.GetText (1).GetText(), "abc");
                Numbers (r, {2});
            },
            36),
        Built (
            "SetDeviceInformation",
            [] (Reply& r)
            { r.SetDeviceInformation (Dev (3), 1, 2, 3, 4, 5, 6, 7, 8, UTF8String ("VIMO"), UTF8String ("host")); },
            [] (const Reply& r)
            {
                EXPECT_EQ (r.GetItemDeviceID(), Dev (3));
                // The seven words after the device id are regrouped: arguments 1 and 4 form the
                // input pair, 2 and 5 the output pair, and 3, 6 and 7 the triple. Distinct values
                // show a mix-up at once.
                EXPECT_EQ (r.GetInputPair (0), 1u);
                EXPECT_EQ (r.GetInputPair (1), 4u);
                EXPECT_EQ (r.GetOutputPair (0), 2u);
                EXPECT_EQ (r.GetOutputPair (1), 5u);
                EXPECT_EQ (r.GetDeviceTriple (0), 3u);
                EXPECT_EQ (r.GetDeviceTriple (1), 6u);
                EXPECT_EQ (r.GetDeviceTriple (2), 7u);
                EXPECT_EQ (r.GetWord32(), 8u);
                EXPECT_STREQ (r.GetText (1).GetText(), "VIMO");
                EXPECT_STREQ (r.GetText (2).GetText(), "host");
            },
            84),
        Built (
            "SetPortInformation", [] (Reply& r) { r.SetPortInformation (3, UTF8String ("Out"), 0x55, section); },
            [] (const Reply& r)
            {
                // Type 4 with the bits for text 1 (0x100), the input pair (0x2000), number 1
                // (0x20000) and the section (0x10000000). The text ends at 29 and is padded to 32,
                // then pair, section and number run on without gaps to 52.
                EXPECT_EQ (r.GetDescription(), 0x10022104u);
                EXPECT_EQ (r.GetInputPair (0), 0x55u);
                EXPECT_EQ (r.GetSectionID(), section);
                Numbers (r, {3});
                EXPECT_STREQ (r.GetText (1).GetText(), "Out");
            },
            24 + 8 + 8 + 10 + 2),
        Built (
            "SetPortInformationWithSectionName",
            [] (Reply& r)
            { r.SetPortInformationWithSectionName (4, UTF8String ("In"), 0x66, section, UTF8String ("Left")); },
            [] (const Reply& r)
            {
                // Here the identifier goes into the output pair, not the input pair. The number at
                // 46 comes before text 2, which runs from 48 to 54 and is padded to 56.
                EXPECT_EQ (r.GetOutputPair (0), 0x66u);
                EXPECT_STREQ (r.GetText (2).GetText(), "Left");
                Numbers (r, {4});
            },
            28 + 8 + 10 + 2 + 6 + 2),
        Built (
            "SetDestination", [] (Reply& r) { r.SetDestination (1, 2, CPNS::Endpoint (Dev (4), 9), 9, true); },
            [] (const Reply& r)
            {
                EXPECT_EQ (r.GetItemDeviceID(), Dev (4));
                // The boolean travels as an ordinary number, so true is read back as 1 in number
                // 4.
                Numbers (r, {1, 2, 9, 1});
            },
            24 + 12 + 8),
        Built (
            "SetPropertyText", [] (Reply& r) { r.SetPropertyText (300, UTF8String ("p")); },
            [] (const Reply& r)
            {
                // 300 does not fit in one byte, so a number cut down to 8 bits would come back as
                // 44 and fail.
                Numbers (r, {300});
                EXPECT_STREQ (r.GetText (1).GetText(), "p");
            },
            32),
        Built (
            "SetPropertyData", [] (Reply& r) { r.SetPropertyData (301, 0x0102030405060708ull); },
            [] (const Reply& r)
            {
                Numbers (r, {301});
                // The eight data bytes all differ, which makes a lost or swapped half visible.
                // Together with the 2-byte number and two bytes of padding they bring 24 to 36.
                EXPECT_EQ (r.GetData64(), 0x0102030405060708ull);
            },
            36),
        Built (
            "SetModifierParameterDefinition",
            [] (Reply& r)
            {
                r.SetModifierParameterDefinition (section, parameter, UTF8String ("a"), 1, 2, UTF8String ("bb"),
                                                  UTF8String ("c"), UTF8String ("dd"), 3, 4, 5, 6);
            },
            [] (const Reply& r)
            {
                // Texts are padded to even offsets among themselves: text 2 runs from 58 to 62,
                // text 3 from 62 to 65, one byte of padding follows, and text 4 runs from 66 to
                // 70. The end is then padded to a multiple of 4, giving 72.
                EXPECT_EQ (r.GetParameterID(), parameter);
                EXPECT_EQ (r.GetSectionID(), section);
                Numbers (r, {1, 2, 3, 4, 5, 6});
                EXPECT_STREQ (r.GetText (2).GetText(), "bb");
                EXPECT_STREQ (r.GetText (3).GetText(), "c");
                EXPECT_STREQ (r.GetText (4).GetText(), "dd");
            },
            28 + 8 + 10 + 12 + 4 + 3 + 1 + 4 + 2),
        Built (
            "SetSelectorParameterDefinition",
            [] (Reply& r)
            { r.SetSelectorParameterDefinition (section, parameter, UTF8String ("sel"), 1, 2, 6, 3, 4, 5); },
            [] (const Reply& r) {
                // The builder takes 1, 2, 6, 3, 4, 5, yet the numbers read 1 to 6: its third
                // number argument is stored last. Keep this in mind when changing the parameter
                // order.
                Numbers (r, {1, 2, 3, 4, 5, 6});
            },
            32 + 8 + 24),
        Built (
            "SetTextParameterDefinition",
            [] (Reply& r) { r.SetTextParameterDefinition (section, parameter, UTF8String ("txt"), 1, 2, 3, 4); },
            [] (const Reply& r) {
                // The section ends at 50, four numbers end at 58, and two bytes of padding make
                // 60.
                Numbers (r, {1, 2, 3, 4});
            },
            32 + 8 + 20),
        Built (
            "SetParameterValueText", [] (Reply& r) { r.SetParameterValueText (parameter, Val (1), UTF8String ("v")); },
            [] (const Reply& r)
            {
                // The text of a parameter value goes into text 2, with text 1 left out. Text 2
                // ends at 35, an empty text 3 still costs its two length bytes at 36, and the
                // 12-byte value starts at 40.
                EXPECT_EQ (r.GetVal1(), Val (1));
                EXPECT_STREQ (r.GetText (2).GetText(), "v");
                EXPECT_TRUE (r.GetText (3).IsEmpty());
            },
            24 + 8 + 3 + 1 + 2 + 2 + 12),
        Built (
            "SetParameterNumberText", [] (Reply& r) { r.SetParameterNumberText (parameter, 7, UTF8String ("n")); },
            [] (const Reply& r) { Numbers (r, {7}); }, 24 + 8 + 2 + 3 + 3),
        Built (
            "SetParameterText", [] (Reply& r) { r.SetParameterText (parameter, UTF8String ("t")); },
            [] (const Reply& r) { EXPECT_STREQ (r.GetText (2).GetText(), "t"); }, 24 + 8 + 4),
        Built (
            "SetParameterValues", [] (Reply& r) { r.SetParameterValues (parameter, Val (1), Val (2), Val (3)); },
            [] (const Reply& r)
            {
                // Three values of 12 bytes follow the parameter directly, from 32 to 68, with no
                // padding in between.
                EXPECT_EQ (r.GetVal2(), Val (2));
                EXPECT_EQ (r.GetVal3(), Val (3));
            },
            24 + 8 + 36),
        Built (
            "SetListItem", [] (Reply& r) { r.SetListItem (3, 1, 2, UTF8String ("item")); },
            [] (const Reply& r) {
                // The arguments arrive as 3, 1, 2: the first one is stored as number 3, behind the
                // other two.
                Numbers (r, {1, 2, 3});
            },
            32 + 8),
        Built (
            "SetControllerDefinition",
            [] (Reply& r) { r.SetControllerDefinition (section, Controller(), UTF8String ("Yaw"), 1, 2, 3, 4, 5, 6); },
            [] (const Reply& r)
            {
                EXPECT_EQ (r.GetControllerID(), Controller());
                Numbers (r, {1, 2, 3, 4, 5, 6});
            },
            32 + 8 + 22 + 2),
        Built (
            "SetTextItem", [] (Reply& r) { r.SetTextItem (1, 2, UTF8String ("x")); },
            [] (const Reply& r) {
                Numbers (r, {1, 2});
            },
            28 + 4),
        Built (
            "indexed text array",
            [] (Reply& r)
            {
                // Begin must come first, since it sets up the array with its first entry; Append
                // only extends an array of the same kind.
                r.BeginIndexedTextArray (1, 2, 10, UTF8String ("ten"));
                r.AppendIndexedTextArrayItem (11, UTF8String ("eleven"));
            },
            [] (const Reply& r)
            {
                // The indexes sit together in the number array and the texts in the text array,
                // matched by position. An array reply is not padded at its end: the last text
                // stops at 50, which is not a multiple of 4.
                EXPECT_EQ (r.GetNumberArray(), (std::vector<std::uint16_t>{10, 11}));
                UTF8String text;
                ASSERT_TRUE (r.GetTextArrayItem (1, text));
                EXPECT_STREQ (text.GetText(), "eleven");
            },
            28 + (2 + 4) + 2 + 5 + 1 + 8),
        Built (
            "text array",
            [] (Reply& r)
            {
                r.BeginTextArray (1, 2, UTF8String ("a"));
                r.AppendTextArrayItem (UTF8String ("bc"));
            },
            [] (const Reply& r) { EXPECT_EQ (r.GetTextArrayCount(), 2u); }, 28 + 2 + 3 + 1 + 4),
    });
}

TEST (DeviceInformationMessages, fieldsSitWhereTheDescriptionWordSays)
{
    Reply empty (1, Dev (1));
    // Without a builder call nothing follows the word, so the size is 20 + 4.
    EXPECT_EQ (empty.GetSize(), 24u);

    Reply name (1, Dev (1));
    name.SetName (5, UTF8String ("abc"));
    Bytes bytes = Serialise (name);
    EXPECT_EQ (Bytes (bytes.begin() + 18, bytes.end()),
               Hex ("00 00  01 01 02 00  03 00 61 62 63  00 00 00  05 00  00 00"));

    Reply info (1, Dev (1));
    info.SetDeviceInformation (CPNS::DeviceID (1, 2, 3, 4), 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                               UTF8String(), UTF8String());
    bytes = Serialise (info);
    // Both texts are empty but announced, so each still takes two length bytes plus two of
    // padding. The words show the regrouping in the bytes: 0x11 is followed by 0x44, 0x22 by 0x55,
    // and 0x33 by 0x66 and 0x77.
    EXPECT_EQ (Bytes (bytes.begin() + 24, bytes.end()),
               Hex ("00 00  00 00  01 00 02 00 03 00 00 00 04 00  00 00"
                    "11 00 00 00 44 00 00 00  22 00 00 00 55 00 00 00  33 00 00 00 66 00 00 00 77 00 00 00"
                    "00 00  00 00  88 00 00 00"));
}

TEST (DeviceInformationMessages, arraysGrowWithinTheLimit)
{
    Reply r (1, Dev (1));
    EXPECT_FALSE (r.AppendTextArrayItem (UTF8String ("x"))) << "no Begin before";
    ASSERT_TRUE (r.BeginTextArray (0, 0, UTF8String ("0")));
    for (int i = 1; i < 11; ++i)
        ASSERT_TRUE (r.AppendTextArrayItem (UTF8String::FromInt (i)));
    UTF8String text;
    // Entry 10 is the eleventh and last; entries count from 0, unlike texts and numbers.
    ASSERT_TRUE (r.GetTextArrayItem (10, text));
    EXPECT_STREQ (text.GetText(), "10");
    ASSERT_TRUE (r.GetTextArrayItem (0, text));
    EXPECT_STREQ (text.GetText(), "0");
    EXPECT_FALSE (r.GetTextArrayItem (11, text));

    // Fill to exactly 1024, then one byte more is refused and nothing changes.
    Reply full (1, Dev (1));
    ASSERT_TRUE (full.BeginTextArray (0, 0, UTF8String()));
    // A text costs its length plus 2 bytes. Starting from 32, nine texts of 100 bytes lead to 950,
    // and a tenth would pass 1024.
    while (full.GetSize() + 2 + 100 <= 1024)
        ASSERT_TRUE (full.AppendTextArrayItem (UTF8String (std::string (100, 'a').c_str())));
    // 1024 - 950 - 2 leaves 72 bytes of text. The total is even at this point, so no alignment
    // byte has to be counted.
    const std::uint32_t room = 1024 - full.GetSize() - 2;
    ASSERT_TRUE (full.AppendTextArrayItem (UTF8String (std::string (room, 'b').c_str())));
    ASSERT_EQ (full.GetSize(), 1024u);
    const Bytes before = Serialise (full);
    // Even an empty text is too much now, because its length field needs two bytes.
    EXPECT_FALSE (full.AppendTextArrayItem (UTF8String()));
    EXPECT_EQ (Serialise (full), before);
}

TEST (DeviceInformationMessages, announcedFieldsBeyondTheBytesAreRefused)
{
    const std::string header = "01 23 02 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00  00 00";
    // The filler is a number of zero bytes appended to the row. It puts the cut one byte short of
    // the field: a value needs 12 bytes and gets 11, a device id needs 10 and gets 9.
    const struct
    {
        const char* fault;
        std::string bytes;
        std::size_t filler;
    } rows[] = {
        {"value 1 announced, 11 bytes left", header + "00 00 00 01", 11},
        {"a name longer than the data", header + "00 01 00 00  09 00 61 62", 0},
        {"a device id cut short", header + "00 10 00 00", 9},
        {"number array of 65535", header + "00 00 00 40  ff ff 01 00", 0},
        {"text array of 65535", header + "00 00 00 80  ff ff 00 00 00 00", 0},
        {"text array text past the end", header + "00 00 00 80  01 00 05 00 61", 0},
        {"fewer than 24 bytes", "01 23 02 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00  00 00 00", 0},
    };
    for (const auto& row : rows)
    {
        Bytes bytes = Hex (row.bytes);
        bytes.insert (bytes.end(), row.filler, 0);
        EXPECT_EQ (Parse (bytes), nullptr) << row.fault;
    }
    // The counter-check: the same header with no presence bit parses, so the rows above are
    // refused for their fields and not for the header, whose size field is 0 in both.
    EXPECT_NE (Parse (Hex (header + "01 00 00 00")), nullptr) << "type 1 with no fields";
}
