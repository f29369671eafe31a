/*
 * Exercises a UTF-8 string with 16-bit sizes and the free functions for fixed text buffers.
 * Capacities count the terminator, buffers grow to the size needed, and text that would pass the
 * limit is cut between characters. The tests also convert to and from UTF-16 with malformed input,
 * format numbers and search without regard to ASCII case. Two helpers feed raw bytes in and bring
 * UTF-16 out with a guard unit behind the buffer.
 */
#include "chordplex/runtime/UTF8String.h"
#include "chordplex/runtime/TextFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using CPNS::UTF8String;

namespace
{
// The explicit length lets a case hold a zero byte or a broken sequence. It is cast to 16 bits, so
// the input must not exceed 65535 bytes.
UTF8String fromBytes (const std::string& bytes)
{
    UTF8String s;
    s.Assign (bytes.data(), (unsigned short)bytes.size());
    return s;
}

// ToWide is told the capacity without the guard unit. The fill value 0x7777 marks units that were
// not written, and result receives the number of units without the terminator.
std::vector<char16_t> toWide (const UTF8String& s, unsigned short capacity, std::uint16_t& result)
{
    std::vector<char16_t> units (capacity + 1, 0x7777); // one guard unit past the capacity
    result = s.ToWide (units.data(), capacity);
    return units;
}
} // namespace

TEST (UTF8String, defaultStringHasNoBufferAndSortsAfterAllocatedText)
{
    UTF8String none;
    EXPECT_FALSE (none.HasBuffer());
    EXPECT_STREQ (none.GetText(), "");
    EXPECT_TRUE (none.IsEmpty());
    // A string without a buffer sorts after a given text, before a null pointer and equal to
    // another string without a buffer.
    EXPECT_EQ (none.Compare (""), 1);
    EXPECT_EQ (none.Compare ((const char*)nullptr), -1);
    EXPECT_EQ (none.Compare (UTF8String()), 0);

    UTF8String allocatedEmpty ("");
    EXPECT_TRUE (allocatedEmpty.HasBuffer());
    // Compare tells these two apart although operator== calls them equal, so a zero from Compare
    // and equality are not interchangeable.
    EXPECT_EQ (allocatedEmpty.Compare (none), -1);
    EXPECT_EQ (none.Compare (allocatedEmpty), 1);
    EXPECT_TRUE (none == allocatedEmpty) << "equality is about the text, not the buffer";

    // A length of 0xFFFF plus the terminator would need 65536 bytes, more than a 16-bit capacity
    // can express, so no buffer is made.
    EXPECT_FALSE (UTF8String (0xFFFF).HasBuffer());
    // The cast selects the length constructor, since a bare 0 could also be taken as a null
    // pointer.
    EXPECT_EQ (UTF8String ((unsigned short)0).GetCapacity(), 1);
    EXPECT_EQ (UTF8String::GetEmpty().GetLength(), 0);
}

TEST (UTF8String, growsToExactSizeOnlyWhenTooSmallAndCopiesNeverShare)
{
    // Length 9 gives capacity 10 with the terminator. Shorter text leaves that buffer alone, 20
    // characters need 21 bytes, and two more need 23.
    UTF8String s ((unsigned short)9);
    EXPECT_EQ (s.GetCapacity(), 10);
    s.Assign ("abc");
    EXPECT_EQ (s.GetCapacity(), 10);
    s.Assign ("01234567890123456789");
    EXPECT_EQ (s.GetCapacity(), 21);
    s += "xy";
    EXPECT_EQ (s.GetCapacity(), 23);
    EXPECT_EQ (s, "01234567890123456789xy");

    UTF8String copy (s);
    EXPECT_EQ (copy.GetCapacity(), s.GetCapacity());
    EXPECT_NE (copy.GetText(), s.GetText());
    // Clearing the copy must not touch s, which still has its 22 characters.
    copy.Clear();
    EXPECT_EQ (copy.GetCapacity(), 23) << "Clear keeps the buffer";
    EXPECT_EQ (s.GetLength(), 22);

    UTF8String empty;
    empty += s; // an empty string becomes a deep copy
    EXPECT_EQ (empty.GetCapacity(), s.GetCapacity());
    EXPECT_EQ ((s + "!" + UTF8String ("?")), "01234567890123456789xy!?");
}

TEST (UTF8String, appendingOrAssigningItsOwnTextIsSafe)
{
    UTF8String s ("abc");
    // The source lies in the very buffer that has to grow, so its bytes must stay readable until
    // they are copied.
    s += s;
    EXPECT_EQ (s, "abcabc");
    s += s.GetText();
    EXPECT_EQ (s, "abcabcabcabc");
    // Offset 9 of the twelve characters is the last "abc", which moves to the front of its own
    // buffer.
    s.Assign (s.GetText() + 9);
    EXPECT_EQ (s, "abc");

    // A text that never had a buffer adds nothing and reads nothing.
    s += UTF8String();
    EXPECT_EQ (s, "abc");
    EXPECT_EQ (UTF8String() + UTF8String(), "");
}

TEST (UTF8String, comparesSignedBytesShorterFirst)
{
    struct Case
    {
        std::string a, b;
        int expected;
    };
    // As a signed byte 0x80 is -128 and so comes before 'A', which is 65. Where one text is the
    // start of the other, the shorter one comes first.
    const Case cases[] = {
        {"abc", "abc", 0},
        {"ab", "abc", -1},
        {"abd", "abc", 1},
        {"\x80", "A", -1}, // bytes 0x80-0xFF sort before ASCII
        {"\xC3\xA9", "e", -1},
        {"", "a", -1},
        {"0123456789ab\x80", "0123456789abA", -1}, // past the first eight bytes
        {"0123456789abcdefY", "0123456789abcdefX", 1},
        {"0123456789abcdef", "0123456789abcdefX", -1},
    };
    for (const auto& c : cases)
    {
        // Both overloads must agree; the second can use c_str() because no case contains a zero
        // byte.
        EXPECT_EQ (fromBytes (c.a).Compare (fromBytes (c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ (fromBytes (c.a).Compare (c.b.c_str()), c.expected) << c.a << " vs " << c.b;
    }
}

TEST (UTF8String, countsCharactersByLeadByte)
{
    // The literal is split because b and c are hex digits and would otherwise become part of the
    // escape \xA9.
    const UTF8String s ("a\xC3\xA9"
                        "bc"); // four characters, the second two bytes long
    EXPECT_EQ (s.GetLength(), 5);
    EXPECT_EQ (s.GetCharCount(), 4);
    EXPECT_STREQ (s.GetCharPointer (0), s.GetText());
    // Character 2 starts at byte 3, because the second character takes two bytes.
    EXPECT_STREQ (s.GetCharPointer (2), "bc");
    // An index equal to the character count or beyond it yields the end of the text.
    EXPECT_STREQ (s.GetCharPointer (4), "");
    EXPECT_STREQ (s.GetCharPointer (9), "");

    // The cut-off lead byte counts as one character. Stepping over it must stop at the terminator
    // instead of moving on by the three bytes it announces.
    const UTF8String truncated = fromBytes ("a\xE2"); // a lead byte whose sequence is cut off
    EXPECT_EQ (truncated.GetCharCount(), 2);
    EXPECT_STREQ (truncated.GetCharPointer (2), "");
}

TEST (UTF8String, decodesToUtf16AndNeedsRoomForTheTerminator)
{
    const UTF8String s ("A\xC3\xA9");
    std::uint16_t result = 99;
    // Two characters and the terminator need three units. Capacities 4 and 3 therefore work, while
    // 2 returns 0 instead of a shortened text.
    auto units = toWide (s, 4, result);
    EXPECT_EQ (result, 2);
    EXPECT_EQ (units[0], 0x41);
    EXPECT_EQ (units[1], 0xE9);
    EXPECT_EQ (units[2], 0);

    units = toWide (s, 2, result);
    EXPECT_EQ (result, 0);
    EXPECT_EQ (units[2], 0x7777) << "nothing is written past the buffer";

    units = toWide (s, 3, result);
    EXPECT_EQ (result, 2);

    // No buffer, no room and no target all return 0.
    EXPECT_EQ (UTF8String().ToWide (units.data(), 3), 0);
    EXPECT_EQ (s.ToWide (units.data(), 0), 0);
    EXPECT_EQ (s.ToWide (nullptr, 3), 0);
}

TEST (UTF8String, decodesMalformedUtf8ToReplacementsWithinTheText)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::u16string expected;
    };
    // A malformed sequence becomes a single U+FFFD, and decoding goes on at the first byte that is
    // not part of it: E2 82 followed by 'A' gives one replacement and then the 'A'. A four-byte
    // character is also replaced, not split into surrogates. ED A0 80 would decode to D800, a
    // surrogate. Literals are split where the next letter would extend a hex escape.
    const Case cases[] = {
        {"three-byte character", "\xE2\x82\xAC", u"\u20AC"},
        {"lead byte cut off by the end", "a\xC3", u"a\uFFFD"},
        {"three-byte lead with one continuation",
         "\xE2\x82"
         "A",
         u"\uFFFD"
         "A"},
        {"continuation without its top bits",
         "\xC3"
         "A",
         u"\uFFFD"
         "A"},
        {"stray continuation byte",
         "\x80"
         "b",
         u"\uFFFD"
         "b"},
        {"overlong encoding of zero",
         "\xC0\x80"
         "c",
         u"\uFFFD"
         "c"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"four-byte sequence",
         "\xF0\x9F\x98\x80"
         "d",
         u"\uFFFD"
         "d"},
        {"byte never valid", "\xFF", u"\uFFFD"},
        {"zero byte ends the text", std::string ("x\0y", 3), u"x"},
    };
    for (const auto& c : cases)
    {
        const UTF8String s = fromBytes (c.bytes);
        std::uint16_t result = 0;
        const auto units = toWide (s, 16, result);
        EXPECT_EQ (std::u16string (units.data(), result), c.expected) << c.what;
        EXPECT_EQ (units[result], 0) << c.what;
    }
}

TEST (UTF8String, encodesUtf16DroppingSurrogates)
{
    // The two surrogates stand apart, so they form no pair, and both are dropped. What is left
    // encodes to 1 + 2 + 3 bytes.
    const char16_t wide[] = {0x41, 0xE9, 0xD83D, 0x20AC, 0xDE00, 0};
    const UTF8String s (wide);
    EXPECT_EQ (std::string (s.GetText()), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ (s.GetCapacity(), 5 * 3 + 1) << "sized for three bytes a unit, dropped units included";

    UTF8String limited;
    // Limited to two units, the text takes three bytes, although seven were reserved for it.
    limited.AssignWide (wide, 2);
    EXPECT_EQ (limited, "A\xC3\xA9");
    EXPECT_EQ (limited.GetCapacity(), 2 * 3 + 1);
    limited.AppendWide (u"\u20AC!");
    EXPECT_EQ (limited, "A\xC3\xA9\xE2\x82\xAC!");
    // The three bytes already there, two new units at three bytes apiece and the terminator make
    // 10.
    EXPECT_EQ (limited.GetCapacity(), 3 + 2 * 3 + 1);

    std::vector<char16_t> back (8);
    EXPECT_EQ (limited.ToWide (back.data(), 8), 4);
    EXPECT_EQ (std::u16string (back.data()), u"A\u00E9\u20AC!");
}

TEST (UTF8String, neverGrowsPastTheSixteenBitLimitAndCutsOnCharacterBoundaries)
{
    const std::string almostFull (UTF8String::kMaxLength - 1, 'a');
    UTF8String s = fromBytes (almostFull);
    EXPECT_EQ (s.GetLength(), UTF8String::kMaxLength - 1);
    // One byte is left and the character needs two, so nothing is added rather than half of it.
    s += "\xC3\xA9"; // would need one byte more than is left
    EXPECT_EQ (s.GetLength(), UTF8String::kMaxLength - 1);
    // Here 'b' fits into the last byte and 'c' is dropped.
    s += "bc";
    EXPECT_EQ (s.GetLength(), UTF8String::kMaxLength);
    EXPECT_EQ (s.GetCapacity(), 0xFFFF);
    // On a full string the different append functions must add nothing and leave the terminator in
    // place.
    s += "d";
    s.AppendHexBytes ("xyz", 3);
    s.AppendWide (u"e");
    s.AppendDecimal (7);
    EXPECT_EQ (s.GetLength(), UTF8String::kMaxLength);
    EXPECT_EQ (s.GetText()[s.GetLength()], 0);

    // This makes 90000 bytes. 21844 whole characters take 65532 bytes, and one more would need
    // 65535 plus the terminator.
    std::string euros;
    for (int i = 0; i < 30000; ++i)
        euros += "\xE2\x82\xAC";
    UTF8String big (euros.c_str());
    EXPECT_EQ (big.GetLength(), 21844 * 3) << "the cut falls before a partial character";

    std::u16string wide (30000, u'\u20AC');
    UTF8String fromWide (wide.c_str());
    EXPECT_EQ (fromWide.GetLength(), 21844 * 3);

    // The text already fills 65532 bytes, and the little room left cannot take another three-byte
    // character.
    UTF8String doubled (big);
    doubled += big;
    EXPECT_EQ (doubled.GetLength() % 3, 0);
    EXPECT_LE (doubled.GetLength(), UTF8String::kMaxLength);
    std::uint16_t result = 0;
    std::vector<char16_t> units (0xFFFF);
    result = doubled.ToWide (units.data(), 0xFFFF);
    EXPECT_EQ (result, doubled.GetLength() / 3);
}

TEST (UTF8String, writesNumbers)
{
    EXPECT_EQ (UTF8String::FromUnsigned (0), "0");
    EXPECT_EQ (UTF8String::FromUnsigned (4294967295u), "4294967295");
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int either.
    EXPECT_EQ (UTF8String::FromInt (-2147483647 - 1), "-2147483648");

    UTF8String s;
    s.AppendDecimal (-12);
    s += " ";
    // The forms with a width print 0x and pad with zeros, while AppendHex prints the bare digits:
    // 0xA becomes 0x0a, but 0xABC becomes abc.
    s.AppendHex8 (0xA);
    s.AppendHex16 (0xBEEF);
    s.AppendHex32 (0x1F);
    s += " ";
    s.AppendHex (0xABC);
    EXPECT_EQ (s, "-12 0x0a0xbeef0x0000001f abc");
}

TEST (UTF8String, writesFloatsWithFixedDecimalsAndDefinedTextForSpecialValues)
{
    struct Case
    {
        double value;
        unsigned short decimals;
        const char* expected;
    };
    // -1.25 is exact in binary, so it is a true half and shows the rounding rule. 0.05 needs its
    // zero after the point kept. 1e20 is larger than a 64-bit integer can hold, so its digits
    // cannot come from a plain integer conversion.
    const Case cases[] = {
        {3.14159, 2, "3.14"},
        {0.05, 2, "0.05"},
        {-1.25, 1, "-1.3"}, // half rounds away from zero
        {2.0, 0, "2"},
        {0.0, 3, "0.000"},
        {123456.0, 1, "123456.0"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
        {1e20, 0, "100000000000000000000"},
        {-1e20, 1, "-100000000000000000000.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (std::string (UTF8String::FromDouble (c.value, c.decimals).GetText()), c.expected) << c.value;

    EXPECT_EQ (UTF8String::FromFloat (3.14159f, 2), "3.14");
    EXPECT_EQ (UTF8String::FromFloat (std::nanf (""), 1), "nan");
    UTF8String appended ("v=");
    // The minus sign must survive although the whole part is zero.
    appended.AppendFloat (-0.5f, 2);
    EXPECT_EQ (appended, "v=-0.50");

    // The largest double has 309 digits before the point; the point and two decimals add 3.
    const UTF8String huge = UTF8String::FromDouble (std::numeric_limits<double>::max(), 2);
    EXPECT_EQ (huge.GetLength(), 309 + 3);
    EXPECT_EQ (std::string (huge.GetText()).substr (huge.GetLength() - 3), ".00");

    // One digit, the point and 400 decimals make 402.
    EXPECT_EQ (UTF8String::FromDouble (1.0, 400).GetLength(), 402) << "more decimals than a double holds";
}

TEST (UTF8String, findsLowerCasePatternsIgnoringAsciiCase)
{
    const UTF8String s ("HELLO world, hello");
    EXPECT_TRUE (s.ContainsNoCase ("world"));
    EXPECT_FALSE (s.ContainsNoCase ("World")) << "patterns are given in lower case";
    EXPECT_FALSE (s.ContainsNoCase (""));
    EXPECT_FALSE (s.ContainsNoCase (nullptr));

    // The flag decides whether the result starts at the match or behind it.
    EXPECT_EQ (s.AfterPatternNoCase ("hello", true), "HELLO world, hello");
    EXPECT_EQ (s.AfterPatternNoCase ("hello", false), " world, hello");
    EXPECT_EQ (s.AfterLastPatternNoCase ("hello", true), "hello");
    EXPECT_EQ (s.AfterLastPatternNoCase ("hello", false), "");
    EXPECT_TRUE (s.AfterPatternNoCase ("absent", true).IsEmpty());

    // The attempt at the first A matches two letters and then fails on the third A. The search has
    // to go back to the second A, where the match begins.
    EXPECT_EQ (UTF8String ("xAAAB").AfterPatternNoCase ("aab", true), "AAB")
        << "a partial match must not skip the real one";

    const char* text = "xAAAB";
    const char* start = nullptr;
    const char* after = nullptr;
    ASSERT_TRUE (CPNS::FindPatternNoCase (text, "aab", start, after));
    // The match starts at offset 2, and after points one past its last character.
    EXPECT_EQ (start, text + 2);
    EXPECT_EQ (after, text + 5);
    EXPECT_FALSE (CPNS::FindPatternNoCase ("", "a", start, after));
    EXPECT_FALSE (CPNS::FindPatternNoCase (nullptr, "a", start, after));
    EXPECT_FALSE (CPNS::FindPatternNoCase ("ab", "abc", start, after));
}

TEST (UTF8String, appendsEveryByteAsHex)
{
    std::vector<std::uint8_t> bytes (300);
    // The cast wraps at 256, so byte 255 is ff and byte 256 is 00 again. Two digits and a space
    // per byte give 900 characters.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (std::uint8_t)i;
    UTF8String s;
    s.AppendHexBytes (bytes.data(), bytes.size());
    EXPECT_EQ (s.GetLength(), 900);
    EXPECT_EQ (std::string (s.GetText()).substr (0, 9), "00 01 02 ");
    EXPECT_EQ (std::string (s.GetText()).substr (3 * 255, 6), "ff 00 ");
}

TEST (TextFunctions, copyAndMeasureFixedBuffers)
{
    EXPECT_EQ (CPNS::TextLength (nullptr), 0);
    // The length comes back in 16 bits, so 70000 characters are reported as 4464.
    EXPECT_EQ (CPNS::TextLength (std::string (70000, 'a').c_str()), 70000 & 0xFFFF);
    EXPECT_EQ (CPNS::WideTextLength (u"abc"), 3);

    char buffer[4] = {'x', 'x', 'x', 'x'};
    // The limit leaves out the terminator, so a limit of 3 needs a buffer of 4. A null source
    // below yields an empty text.
    CPNS::CopyText (buffer, "abcdef", 3);
    EXPECT_STREQ (buffer, "abc");
    CPNS::CopyText (buffer, nullptr, 3);
    EXPECT_STREQ (buffer, "");

    char16_t wide[3] = {1, 1, 1};
    CPNS::CopyWideText (wide, u"xyz", 2);
    EXPECT_EQ (std::u16string (wide), u"xy");

    EXPECT_EQ (CPNS::CompareWideText (u"abc", u"abc"), 0);
    EXPECT_EQ (CPNS::CompareWideText (u"abd", u"abc"), 1);
    // At the first difference the result is the difference of the two units, here the terminator
    // minus 'c', so callers should rely on its sign and not expect -1.
    EXPECT_EQ (CPNS::CompareWideText (u"ab", u"abc"), -(int)u'c');
    // Null compares like an empty text.
    EXPECT_EQ (CPNS::CompareWideText (nullptr, u""), 0);
}
