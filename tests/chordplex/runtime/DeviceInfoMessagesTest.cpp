/*
 * Tests the device info request and its reply, whose single class carries many kinds of item. A
 * 32-bit description word at offset 20 of the reply holds the item type in its low byte and one
 * presence bit per optional field above it, and only announced fields take up space. Row() turns a
 * builder call and a check into a MessageCase that also compares this word. Later tests pin exact
 * offsets, grow text arrays up to the size limit, and feed Parse replies whose word or counts
 * promise more than the bytes hold.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_SM_DeviceInfo.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::ControllerID;
using CPNS::DeviceID;
using CPNS::Endpoint;
using CPNS::ParameterID;
using CPNS::SectionID;
using CPNS::UTF8String;
using CPNS::Value;
using Reply = CCPMessage_SM_GetDeviceInfoReply;

namespace
{
const SectionID section (0x1000000000000005ull, 2);
const ParameterID parameter (0x0004000300020001ull);
const ControllerID controller (3, 9, 1);

// raw goes into both the 32-bit part and the raw value, so Val (1), Val (2) and Val (3) differ in
// each and a mix-up of the three values in a reply would be noticed.
Value Val (std::uint16_t raw)
{
    Value v;
    v.Set32 (0x1001, 0xA0000000u + raw);
    v.SetRawValue (raw, false);
    return v;
}

const Reply& AsReply (const CCPMessage_Generic& m)
{
    // The cast to a reference throws std::bad_cast if the message is of another class, so no null
    // can reach the checks.
    return dynamic_cast<const Reply&> (m);
}

// One builder row: fill the reply, then check what a receiver reads back.
MessageCase Row (const char* name, std::uint32_t word, std::uint32_t size, std::function<void (Reply&)> build, std::function<void (const Reply&)> check)
{
    // build and check are captured by copy because the case outlives this call. The maker creates
    // a new reply each time it runs, so no state passes from one message to the next.
    return { name,
             [build]
             {
                 auto reply = std::make_unique<Reply> (0x4242, Dev (1));
                 build (*reply);
                 return std::unique_ptr<CCPMessage_Generic> (std::move (reply));
             },
             [word, check] (const CCPMessage_Generic& m)
             {
                 const Reply& r = AsReply (m);
                 EXPECT_EQ (r.GetDescriptionWord(), word);
                 EXPECT_EQ (r.GetTransactionId(), 0x4242);
                 EXPECT_EQ (r.GetDeviceId(), Dev (1));
                 check (r);
             },
             size };
}

// Numbers count from 1, not 0. i has already moved on when the failure text is built, hence i - 1.
// Only the listed numbers are compared; that no others are present follows from the description
// word checked in Row().
void ExpectNumbers (const Reply& r, std::initializer_list<std::uint16_t> numbers)
{
    int i = 1;
    for (const std::uint16_t n : numbers)
        EXPECT_EQ (r.GetNumber (i++), n) << "number " << i - 1;
}

// Texts count from 1 as well. A text that is absent reads as "", the same as one that is present
// but empty, so only the description word and the size tell the two apart.
void ExpectTexts (const Reply& r, std::initializer_list<const char*> texts)
{
    int i = 1;
    for (const char* t : texts)
        EXPECT_STREQ (r.GetText (i++).GetText(), t) << "text " << i - 1;
}

// Reads entries until GetTextArrayItem() returns false, so the result also shows that the array
// ends where it should.
std::vector<std::string> TextArray (const Reply& r)
{
    std::vector<std::string> texts;
    UTF8String text;
    for (std::size_t i = 0; r.GetTextArrayItem (i, text); ++i)
        texts.emplace_back (text.GetText());
    return texts;
}

// The 24 bytes of a reply that has nothing but its description word.
Bytes BareReply (std::uint32_t word)
{
    // The word is overwritten in the finished bytes, low byte first, because the builders set
    // presence bits together with their fields. This way a reply can announce fields it does not
    // hold.
    Reply reply (1, Dev (1));
    Bytes bytes = Serialise (reply);
    bytes[20] = (std::uint8_t) word;
    bytes[21] = (std::uint8_t) (word >> 8);
    bytes[22] = (std::uint8_t) (word >> 16);
    bytes[23] = (std::uint8_t) (word >> 24);
    return bytes;
}
} // namespace

TEST (DeviceInfoMessages, requestRoundTripsEveryField)
{
    CheckMessageCases ({ { "GetDeviceInfoRequest",
                           [] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_GetDeviceInfoRequest (9, Dev (2), 0x1131, 1, 2, 3, 4, section, parameter, controller)); },
                           [] (auto& m)
                           {
                               auto& r = dynamic_cast<const CCPMessage_SM_GetDeviceInfoRequest&> (m);
                               EXPECT_EQ (r.GetTransactionId(), 9);
                               EXPECT_EQ (r.GetDeviceId(), Dev (2));
                               EXPECT_EQ (r.GetInfoKind(), 0x1131);
                               for (int i = 1; i <= 4; ++i)
                                   EXPECT_EQ (r.GetArgument (i), i);
                               EXPECT_EQ (r.GetSectionID(), section);
                               EXPECT_EQ (r.GetParameterID(), parameter);
                               EXPECT_EQ (r.GetControllerID(), controller);
                           },
                           52 } });
    // The header is the 32-bit code 0x10042301, low byte first, then the 16-bit size 0x34 = 52.
    // The info kind sits at 18 and the four arguments follow at 20, 22, 24 and 26.
    const Bytes bytes = Serialise (CCPMessage_SM_GetDeviceInfoRequest (9, Dev (2), 0x0302, 1, 2, 3, 4, {}, {}, {}));
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 6), Hex ("01 23 04 10 34 00"));
    EXPECT_EQ (Bytes (bytes.begin() + 18, bytes.begin() + 28), Hex ("02 03 01 00 02 00 03 00 04 00"));
}

TEST (DeviceInfoMessages, everyBuilderRoundTrips)
{
    CheckMessageCases ({
        Row ("SetName", 0x00020101, 36, [] (Reply& r) { r.SetName (2, "abc"); },
             [] (const Reply& r)
             {
                 // In 0x00020101 the low byte is the type, bit 8 announces text 1 and bit 17
                 // number 1. Text 1 takes 24 to 28, the number sits at 32 after alignment, and the
                 // end is rounded from 34 up to 36.
                 EXPECT_EQ (r.GetItemType(), 0x01);
                 ExpectNumbers (r, { 2 });
                 ExpectTexts (r, { "abc" });
             }),
        Row ("SetDeviceInformation", 0x0001F302, 84, [] (Reply& r) { r.SetDeviceInformation (Dev (7), 1, 2, 3, 4, 5, 6, 7, 0x80000001, "Keys", "studio"); },
             [] (const Reply& r)
             {
                 // The seven values are not stored in argument order: 1 and 4 form the input pair,
                 // 2 and 5 the output pair, and 3, 6 and 7 the device triple. Bits 12 to 16
                 // announce the device id, the two pairs, the triple and the 32-bit word.
                 EXPECT_EQ (r.GetItemDeviceID(), Dev (7));
                 EXPECT_EQ (r.GetInputPair()[0], 1u);
                 EXPECT_EQ (r.GetInputPair()[1], 4u);
                 EXPECT_EQ (r.GetOutputPair()[0], 2u);
                 EXPECT_EQ (r.GetOutputPair()[1], 5u);
                 EXPECT_EQ (r.GetDeviceTriple()[0], 3u);
                 EXPECT_EQ (r.GetDeviceTriple()[1], 6u);
                 EXPECT_EQ (r.GetDeviceTriple()[2], 7u);
                 EXPECT_EQ (r.GetWord32(), 0x80000001u);
                 ExpectTexts (r, { "Keys", "studio" });
             }),
        Row ("SetPortInformation", 0x10022104, 52, [] (Reply& r) { r.SetPortInformation (3, "In 1", 0x77, section); },
             [] (const Reply& r)
             {
                 // Only the first half of the pair is given; the second must arrive as 0.
                 ExpectNumbers (r, { 3 });
                 ExpectTexts (r, { "In 1" });
                 EXPECT_EQ (r.GetInputPair()[0], 0x77u);
                 EXPECT_EQ (r.GetInputPair()[1], 0u);
                 EXPECT_EQ (r.GetSectionID(), section);
             }),
        Row ("SetPortInformationWithSectionName", 0x10024303, 60, [] (Reply& r) { r.SetPortInformationWithSectionName (3, "Out", 0x88, section, "Main"); },
             [] (const Reply& r)
             {
                 // This variant uses the output pair, bit 14, where the previous row has the input
                 // pair, bit 13. The section name travels as text 2, which adds bit 9.
                 ExpectNumbers (r, { 3 });
                 ExpectTexts (r, { "Out", "Main" });
                 EXPECT_EQ (r.GetOutputPair()[0], 0x88u);
                 EXPECT_EQ (r.GetSectionID(), section);
             }),
        Row ("SetDestination", 0x001E1005, 44, [] (Reply& r) { r.SetDestination (1, 2, Endpoint (Dev (8), 5), 5, true); },
             [] (const Reply& r)
             {
                 // The endpoint's device becomes the item device id, and the bool arrives as
                 // number 4 with the value 1.
                 EXPECT_EQ (r.GetItemDeviceID(), Dev (8));
                 ExpectNumbers (r, { 1, 2, 5, 1 });
             }),
        Row ("SetPropertyText", 0x00020116, 32, [] (Reply& r) { r.SetPropertyText (300, "hi"); },
             [] (const Reply& r)
             {
                 ExpectNumbers (r, { 300 });
                 ExpectTexts (r, { "hi" });
             }),
        Row ("SetPropertyData", 0x00820017, 36, [] (Reply& r) { r.SetPropertyData (301, 0x0102030405060708ull); },
             [] (const Reply& r)
             {
                 // The number ends at 26, so two alignment bytes come before the 64-bit data at
                 // 28, which gives 36.
                 ExpectNumbers (r, { 301 });
                 EXPECT_EQ (r.GetData64(), 0x0102030405060708ull);
             }),
        Row ("SetModifierParameterDefinition", 0x187E0F18, 76,
             [] (Reply& r) { r.SetModifierParameterDefinition (section, parameter, "Cut", 1, 2, "Hz", "low", "", 3, 4, 5, 6); },
             [] (const Reply& r)
             {
                 // Text 4 is empty but still announced by bit 11, so it costs its 2-byte length.
                 // With parameter, section and six numbers the texts resume at 62: Hz to 65, low
                 // from 66 to 70, the empty one at 72, and the end is rounded up to 76.
                 EXPECT_EQ (r.GetSectionID(), section);
                 EXPECT_EQ (r.GetParameterID(), parameter);
                 ExpectTexts (r, { "Cut", "Hz", "low", "" });
                 ExpectNumbers (r, { 1, 2, 3, 4, 5, 6 });
             }),
        Row ("SetSelectorParameterDefinition", 0x187E0119, 64, [] (Reply& r) { r.SetSelectorParameterDefinition (section, parameter, "Wave", 1, 2, 6, 3, 4, 5); },
             [] (const Reply& r)
             {
                 // The third value passed, 6, lands in number 6, and the 3, 4, 5 after it fill
                 // numbers 3 to 5. A builder that simply stored its arguments in order would fail
                 // here.
                 EXPECT_EQ (r.GetParameterID(), parameter);
                 ExpectTexts (r, { "Wave" });
                 ExpectNumbers (r, { 1, 2, 3, 4, 5, 6 });
             }),
        Row ("SetTextParameterDefinition", 0x181E011A, 60, [] (Reply& r) { r.SetTextParameterDefinition (section, parameter, "Name", 1, 2, 3, 4); },
             [] (const Reply& r)
             {
                 // Four numbers set bits 17 to 20, which gives the 0x1E in the word.
                 EXPECT_EQ (r.GetSectionID(), section);
                 ExpectTexts (r, { "Name" });
                 ExpectNumbers (r, { 1, 2, 3, 4 });
             }),
        Row ("SetParameterValueText", 0x0900061B, 52, [] (Reply& r) { r.SetParameterValueText (parameter, Val (1), "Loud"); },
             [] (const Reply& r)
             {
                 // Bits 9 and 10 announce texts 2 and 3 but not text 1. Text 3 is sent empty:
                 // parameter 8, Loud 6, empty text 2 and value 12 bytes on top of 24 make 52.
                 EXPECT_EQ (r.GetVal1(), Val (1));
                 ExpectTexts (r, { "", "Loud", "" });
             }),
        Row ("SetParameterNumberText", 0x0802021C, 44, [] (Reply& r) { r.SetParameterNumberText (parameter, 7, "Seven"); },
             [] (const Reply& r)
             {
                 // Here only text 2 is announced, so the size is 24 + 8 + 2 + 7 = 41, rounded up
                 // to 44.
                 ExpectNumbers (r, { 7 });
                 ExpectTexts (r, { "", "Seven" });
             }),
        Row ("SetParameterText", 0x0800021D, 36, [] (Reply& r) { r.SetParameterText (parameter, "x"); },
             [] (const Reply& r) { ExpectTexts (r, { "", "x" }); }),
        Row ("SetParameterValues", 0x0F00001E, 68, [] (Reply& r) { r.SetParameterValues (parameter, Val (1), Val (2), Val (3)); },
             [] (const Reply& r)
             {
                 // Three values of 12 bytes and the 8-byte parameter id on top of 24 give 68.
                 EXPECT_EQ (r.GetParameterID(), parameter);
                 EXPECT_EQ (r.GetVal1(), Val (1));
                 EXPECT_EQ (r.GetVal2(), Val (2));
                 EXPECT_EQ (r.GetVal3(), Val (3));
             }),
        Row ("SetListItem", 0x000E011F, 40, [] (Reply& r) { r.SetListItem (3, 1, 2, "Item"); },
             [] (const Reply& r)
             {
                 // The first argument, 3, is stored as number 3, after the other two.
                 ExpectNumbers (r, { 1, 2, 3 });
                 ExpectTexts (r, { "Item" });
             }),
        Row ("SetControllerDefinition", 0x307E0120, 64, [] (Reply& r) { r.SetControllerDefinition (section, controller, "Mod", 1, 2, 3, 4, 5, 6); },
             [] (const Reply& r)
             {
                 // Bit 29 announces the controller id, next to bit 28 for the section.
                 EXPECT_EQ (r.GetSectionID(), section);
                 EXPECT_EQ (r.GetControllerID(), controller);
                 ExpectTexts (r, { "Mod" });
                 ExpectNumbers (r, { 1, 2, 3, 4, 5, 6 });
             }),
        Row ("SetTextItem", 0x00060121, 32, [] (Reply& r) { r.SetTextItem (1, 2, "ab"); },
             [] (const Reply& r)
             {
                 ExpectNumbers (r, { 1, 2 });
                 ExpectTexts (r, { "ab" });
             }),
        Row ("IndexedTextArray", 0xC0060022, 44,
             [] (Reply& r)
             {
                 // A failed ASSERT returns from this lambda only. Begin stores the first entry
                 // itself, so Append starts with the second.
                 ASSERT_TRUE (r.BeginIndexedTextArray (1, 2, 10, "a"));
                 ASSERT_TRUE (r.AppendIndexedTextArrayItem (11, "bc"));
             },
             [] (const Reply& r)
             {
                 // The two fixed numbers are separate from the number array, which holds one index
                 // for each text of the text array.
                 ExpectNumbers (r, { 1, 2 });
                 ASSERT_EQ (r.GetNumberCount(), 2u);
                 EXPECT_EQ (r.GetNumberArrayItem (0), 10);
                 EXPECT_EQ (r.GetNumberArrayItem (1), 11);
                 EXPECT_EQ (TextArray (r), (std::vector<std::string> { "a", "bc" }));
             }),
        Row ("TextArray", 0x80060023, 42,
             [] (Reply& r)
             {
                 ASSERT_TRUE (r.BeginTextArray (1, 2, "abc"));
                 ASSERT_TRUE (r.AppendTextArrayItem ("d"));
                 ASSERT_TRUE (r.AppendTextArrayItem (""));
             },
             [] (const Reply& r)
             {
                 // Without indices only bit 31 is set, not bit 30. The size of 42 is no multiple
                 // of 4: entries start on even offsets, but nothing is added after the last one.
                 EXPECT_EQ (r.GetNumberCount(), 0u);
                 EXPECT_EQ (TextArray (r), (std::vector<std::string> { "abc", "d", "" }));
             }),
    });
}

TEST (DeviceInfoMessages, presenceBitsAndAlignmentPointsPlaceTheFields)
{
    // The description word is present even in an empty reply: 20 + 4 = 24. A type with no presence
    // bit needs nothing after the word.
    EXPECT_EQ (Serialise (Reply (1, Dev (1))).size(), 24u);
    EXPECT_EQ (Parse (BareReply (0x00000001))->GetSize(), 24u);

    Reply name (1, Dev (1));
    name.SetName (2, "abc");
    const Bytes nameBytes = Serialise (name);
    EXPECT_EQ (Bytes (nameBytes.begin(), nameBytes.begin() + 6), Hex ("01 23 02 10 24 00"));
    // Word, text 1 at 24, aligned to 32, number 1 at 32, final alignment.
    EXPECT_EQ (Bytes (nameBytes.begin() + 18, nameBytes.end()), Hex ("00 00  01 01 02 00  03 00 61 62 63  00 00 00  02 00  00 00"));

    Reply info (1, Dev (1));
    // Each part of the device id has distinct bytes, so the dump shows that every part is written
    // low byte first on its own: 0x0A0B as 0b 0a, 0x01020304 as 04 03 02 01.
    info.SetDeviceInformation (DeviceID (0x0A0B, 0x0C0D, 0x01020304, 0x0E0F), 1, 2, 3, 4, 5, 6, 7, 0xAABBCCDD, "", "");
    const Bytes infoBytes = Serialise (info);
    ASSERT_EQ (infoBytes.size(), 76u);
    EXPECT_EQ (Bytes (infoBytes.begin() + 20, infoBytes.end()),
               Hex ("02 f3 01 00  00 00  00 00"             // word, empty text 1, alignment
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
    // Text 2 takes 58 to 60 and a padding byte, text 3 62 to 66 and another, text 4 68 to 70, and
    // the byte at 71 completes the 72.
    EXPECT_EQ (Bytes (modifierBytes.begin() + 58, modifierBytes.end()), Hex ("01 00 61  00  03 00 62 63 64  00  01 00 65  00"));
}

TEST (DeviceInfoMessages, textArraysGrowAndStopAtTheirLimit)
{
    Reply reply (1, Dev (1));
    EXPECT_FALSE (reply.AppendTextArrayItem ("x")) << "no Begin before";
    ASSERT_TRUE (reply.BeginTextArray (0, 0, "t0"));
    EXPECT_FALSE (reply.AppendIndexedTextArrayItem (1, "x")) << "other array kind";
    // Adds 1t to 10t behind t0, so entry 9 must read 9t. The last is a character longer, which
    // leaves the size odd for the fill below.
    for (int i = 1; i < 11; ++i)
        ASSERT_TRUE (reply.AppendTextArrayItem (UTF8String::FromInt (i) += "t"));
    ASSERT_EQ (reply.GetTextCount(), 11u);
    UTF8String text;
    ASSERT_TRUE (reply.GetTextArrayItem (9, text));
    EXPECT_STREQ (text.GetText(), "9t");
    EXPECT_FALSE (reply.GetTextArrayItem (11, text));

    // Fill to exactly 1024 bytes; one more byte of text is refused and changes nothing.
    const std::uint32_t before = reply.GetSize();
    // An entry starts on an even offset and needs 2 bytes for its length. before is 75 here, so
    // the text starts at 76 and the filler is 1024 - 76 - 2 = 946 characters.
    const std::string filler (1024 - ((before + 1) & ~1u) - 2, 'f');
    ASSERT_TRUE (reply.AppendTextArrayItem (filler.c_str()));
    EXPECT_EQ (reply.GetSize(), 1024u);
    // Even an empty text would need its 2-byte length.
    EXPECT_FALSE (reply.AppendTextArrayItem (""));
    EXPECT_EQ (reply.GetSize(), 1024u);
    EXPECT_EQ (reply.GetTextCount(), 12u);

    Reply indexed (1, Dev (1));
    ASSERT_TRUE (indexed.BeginIndexedTextArray (0, 0, 0, "a"));
    // An indexed entry also needs 2 bytes in the number array, so the sum starts from 1022 instead
    // of 1024. After Begin the size is 37, rounded to 38, which leaves 982 characters and fills
    // the reply completely.
    const std::string big (1022 - ((indexed.GetSize() + 1) & ~1u) - 2, 'g');
    EXPECT_TRUE (indexed.AppendIndexedTextArrayItem (1, big.c_str()));
    EXPECT_FALSE (indexed.AppendIndexedTextArrayItem (2, ""));
    // Holds after the refused append too: neither the index nor the text may be stored without the
    // other.
    EXPECT_EQ (indexed.GetNumberCount(), indexed.GetTextCount());

    // A new Begin discards the entries of the last one.
    ASSERT_TRUE (indexed.BeginTextArray (0, 0, "only"));
    EXPECT_EQ (indexed.GetTextCount(), 1u);
    EXPECT_EQ (indexed.GetNumberCount(), 0u);

    // Five entries have the indices 0 to 4, so 5 is the first one past the end.
    Reply five (1, Dev (1));
    five.BeginTextArray (0, 0, "0");
    for (int i = 1; i < 5; ++i)
        five.AppendTextArrayItem ("n");
    EXPECT_FALSE (five.GetTextArrayItem (5, text));
}

TEST (DeviceInfoMessages, fieldsAnnouncedButMissingAreRefused)
{
    // Every presence bit alone, on a reply that ends right after its word.
    for (int bit = 8; bit < 32; ++bit)
        EXPECT_EQ (Parse (BareReply ((1u << bit) | 0x01)), nullptr) << "bit 0x" << std::hex << (1u << bit);

    // Value 1 announced, 11 of its 12 bytes present.
    Reply values (1, Dev (1));
    values.SetParameterValues (parameter, Val (1), Val (2), Val (3));
    Bytes oneValue = Serialise (values);
    // The word becomes 0x0100001E, so whatever follows at 24 is now read as value 1 and only its
    // length matters: 24 + 12 = 36 bytes suffice, 35 do not. The size field in the header still
    // says 68, and the 36 bytes are accepted all the same.
    oneValue[23] = 0x01; // only the value 1 bit above the type
    oneValue[20] = 0x1E;
    oneValue[21] = oneValue[22] = 0;
    EXPECT_NE (Parse (Bytes (oneValue.begin(), oneValue.begin() + 36)), nullptr);
    EXPECT_EQ (Parse (Bytes (oneValue.begin(), oneValue.begin() + 35)), nullptr);

    // Array counts beyond the bytes left, up to the largest a count can say.
    for (const std::uint16_t count : { (std::uint16_t) 3, (std::uint16_t) 0x7FFF, (std::uint16_t) 0xFFFF })
    {
        for (const std::uint32_t array : { (std::uint32_t) Reply::numberArray, (std::uint32_t) Reply::textArray })
        {
            // The count goes to 24 and 25, straight after the word, and the four zero bytes from
            // 26 stand for the entries.
            Bytes bytes = BareReply (array | 0x22);
            bytes.push_back ((std::uint8_t) count);
            bytes.push_back ((std::uint8_t) (count >> 8));
            bytes.insert (bytes.end(), 4, 0); // room for two numbers or two empty texts
            EXPECT_EQ (Parse (bytes), nullptr) << "count " << count << " array 0x" << std::hex << array;
        }
    }

    // A text of the array that overruns.
    Reply array (1, Dev (1));
    array.BeginTextArray (0, 0, "abc");
    Bytes overrun = Serialise (array);
    // Two numbers at 24 and the count at 28 put the length of the first text at 30. With 4 in
    // place of 3 the text would run up to 36, but the reply ends at 35.
    overrun[30] = 4;
    EXPECT_EQ (Parse (overrun), nullptr);
}
