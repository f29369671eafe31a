/*
 * Stores UTF-8 text in one heap buffer with 16-bit length and capacity, and converts it to and
 * from UTF-16 and from numbers and raw bytes. The capacity counts the terminating zero, so a text
 * of 5 bytes needs 6. AppendBytes and AppendWide first cut the input to what the length can still
 * hold, then call Reserve, then write the bytes, the new length and the terminator. Reserve drops
 * the whole text when memory runs out, so its callers stop there and leave an empty string. A
 * string without a buffer is a state of its own: Compare tells it from an empty text.
 */
#include "chordplex/runtime/UTF8String.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace CPNS
{

namespace
{
constexpr char16_t kReplacement = 0xFFFD;

// Size of the sequence a lead byte announces. A stray continuation byte (0x80-0xBF) counts as 1,
// so a walk always moves on.
std::size_t charSize (std::uint8_t lead) noexcept
{
    return lead < 0xC0 ? 1 : (lead < 0xE0 ? 2 : 3);
}

bool isContinuation (std::uint8_t byte) noexcept
{
    return (byte & 0xC0) == 0x80;
}

// How many of `count` bytes can follow `used` bytes without passing the
// 16-bit limit; a cut never splits a character.
std::size_t fittingCount (const char* bytes, std::size_t count, std::size_t used) noexcept
{
    // Tested before subtracting, as the unsigned result would wrap if `used` were past the limit.
    const std::size_t room = used < UTF8String::kMaxLength ? UTF8String::kMaxLength - used : 0;
    if (count <= room)
        return count;

    // With room for 10 and a three-byte character starting at byte 9, bytes[10] is a continuation
    // byte, so the cut moves back to 9.
    std::size_t cut = room;
    for (int steps = 0; steps < 3 && cut > 0 && isContinuation ((std::uint8_t)bytes[cut]); ++steps)
        --cut;
    return cut;
}

char lowerAscii (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Only the text is lowered, so the pattern must be given in lower case to match.
bool matchesAt (const char* text, const char* pattern, std::size_t patternLength) noexcept
{
    for (std::size_t i = 0; i < patternLength; ++i)
        if (lowerAscii (text[i]) != pattern[i])
            return false;
    return true;
}

// Position of the first (or last) occurrence, or -1.
long findNoCase (const char* text, std::size_t length, const char* pattern, bool last) noexcept
{
    if (text == nullptr || pattern == nullptr || *pattern == 0)
        return -1;

    const std::size_t patternLength = std::strlen (pattern);
    if (patternLength > length)
        return -1;

    const std::size_t lastStart = length - patternLength;
    if (last)
    {
        // Counts down without passing below 0 in an unsigned type: the test sees start before the
        // decrement, so offset 0 is still tried.
        for (std::size_t start = lastStart + 1; start-- > 0;)
            if (matchesAt (text + start, pattern, patternLength))
                return (long)start;
    }
    else
    {
        for (std::size_t start = 0; start <= lastStart; ++start)
            if (matchesAt (text + start, pattern, patternLength))
                return (long)start;
    }
    return -1;
}

int compareBytes (const char* a, std::size_t aLength, const char* b, std::size_t bLength) noexcept
{
    const std::size_t common = aLength < bLength ? aLength : bLength;
    std::size_t i = 0;
    // Skip the equal prefix a word at a time; the first differing byte then
    // decides as a signed byte.
    for (; i + 8 <= common; i += 8)
    {
        std::uint64_t x, y;
        std::memcpy (&x, a + i, 8);
        std::memcpy (&y, b + i, 8);
        // Only equality is asked of the words, so the machine's byte order doesn't matter; the
        // byte loop finds the difference inside this one.
        if (x != y)
            break;
    }
    for (; i < common; ++i)
    {
        // Bytes from 0x80 up turn negative: 0xC3 becomes -61 and sorts before 'a' (97).
        const auto x = (signed char)a[i];
        const auto y = (signed char)b[i];
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (aLength == bLength)
        return 0;
    return aLength < bLength ? -1 : 1;
}

std::size_t utf8Size (char16_t unit) noexcept
{
    if (unit < 0x80)
        return 1;
    if (unit < 0x800)
        return 2;
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return 0; // lone halves have no UTF-8 form here
    return 3;
}

char* writeUtf8 (char* out, char16_t unit) noexcept
{
    // 0x20AC takes the three-byte form: E2, 82, AC. A unit of size 0 writes nothing, so a lone
    // half vanishes from the text, and so does each half of a pair.
    switch (utf8Size (unit))
    {
        case 1:
            *out++ = (char)unit;
            break;
        case 2:
            *out++ = (char)(0xC0 | (unit >> 6));
            *out++ = (char)(0x80 | (unit & 0x3F));
            break;
        case 3:
            *out++ = (char)(0xE0 | (unit >> 12));
            *out++ = (char)(0x80 | ((unit >> 6) & 0x3F));
            *out++ = (char)(0x80 | (unit & 0x3F));
            break;
        default:
            break;
    }
    return out;
}

// The digits of |value| x 10^decimals, rounded half up. NaN, infinities and
// values too large for 64 bits (where the cast would be undefined) still get
// a text.
std::string floatingText (double value, unsigned short decimals)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    // 0.25 with one decimal gives 3.0, so the digits are "3"; the padding makes "03" and the point
    // "0.3".
    const double scaled = std::fabs (value) * std::pow (10.0, (double)decimals) + 0.5;
    std::string text;
    // Past 308 decimals the power of ten is infinite, and zero times infinity is NaN; isfinite
    // catches both before the cast.
    if (std::isfinite (scaled) && scaled < 18446744073709551616.0)
    {
        text = std::to_string ((unsigned long long)scaled);
        if (text.size() < (std::size_t)decimals + 1)
            text.insert (0, (std::size_t)decimals + 1 - text.size(), '0');
        if (decimals > 0)
            text.insert (text.size() - decimals, 1, '.');
        if (value < 0)
            text.insert (0, 1, '-');
        return text;
    }

    const int precision = decimals < UTF8String::kMaxLength ? (int)decimals : (int)UTF8String::kMaxLength;
    // The first call only measures; the second writes into a string with one extra place for the
    // terminator, which the last resize takes off.
    const int needed = std::snprintf (nullptr, 0, "%.*f", precision, value);
    if (needed <= 0)
        return "nan";
    text.resize ((std::size_t)needed + 1);
    std::snprintf (&text[0], text.size(), "%.*f", precision, value);
    text.resize ((std::size_t)needed);
    return text;
}
} // namespace

UTF8String::UTF8String (unsigned short room)
{
    // Room for 0xFFFF bytes plus the terminator would wrap the 16-bit capacity to 0.
    if (room == 0xFFFF)
        return;
    // Zeroed, so the text is empty and terminated from the start.
    m_Text = new (std::nothrow) char[(std::size_t)room + 1]();
    if (m_Text != nullptr)
        m_Capacity = (std::uint16_t) (room + 1);
}

UTF8String::UTF8String (const char* text)
{
    if (text != nullptr)
        Assign (text);
}

UTF8String::UTF8String (const char16_t* text)
{
    AssignWide (text);
}

UTF8String::UTF8String (const UTF8String& other)
{
    Assign (other);
}

// The buffer changes hands and the source is left without one, so only one destructor frees it.
UTF8String::UTF8String (UTF8String&& other) noexcept
    : m_Text (std::exchange (other.m_Text, nullptr)), m_Capacity (std::exchange (other.m_Capacity, (std::uint16_t)0)),
      m_Length (std::exchange (other.m_Length, (std::uint16_t)0))
{
}

UTF8String::~UTF8String()
{
    Release();
}

UTF8String& UTF8String::operator= (const UTF8String& other)
{
    Assign (other);
    return *this;
}

UTF8String& UTF8String::operator= (UTF8String&& other) noexcept
{
    // Moving a string into itself would free the text it is about to take.
    if (this != &other)
    {
        Release();
        m_Text = std::exchange (other.m_Text, nullptr);
        m_Capacity = std::exchange (other.m_Capacity, (std::uint16_t)0);
        m_Length = std::exchange (other.m_Length, (std::uint16_t)0);
    }
    return *this;
}

UTF8String UTF8String::FromUnsigned (std::uint32_t number)
{
    char digits[16];
    std::snprintf (digits, sizeof digits, "%u", (unsigned)number);
    return UTF8String (digits);
}

UTF8String UTF8String::FromInt (std::int32_t number)
{
    char digits[16];
    std::snprintf (digits, sizeof digits, "%d", (int)number);
    return UTF8String (digits);
}

UTF8String UTF8String::FromFloat (float number, unsigned short decimals)
{
    const std::string text = floatingText ((double)number, decimals);
    UTF8String result;
    // Goes through AppendBytes because the text may be longer than the limit; the cut happens
    // there.
    result.AppendBytes (text.data(), text.size());
    return result;
}

UTF8String UTF8String::FromDouble (double number, unsigned short decimals)
{
    const std::string text = floatingText (number, decimals);
    UTF8String result;
    result.AppendBytes (text.data(), text.size());
    return result;
}

const UTF8String& UTF8String::GetEmpty() noexcept
{
    static const UTF8String empty;
    return empty;
}

// Makes sure a text of `length` bytes and its terminator fit; a buffer that is big enough stays as
// it is. The length is clamped to the limit, so callers must have cut their bytes already.
bool UTF8String::Reserve (std::size_t length, bool keepText)
{
    if (length > kMaxLength)
        length = kMaxLength;
    if (m_Capacity >= length + 1)
        return true;

    char* bigger = new (std::nothrow) char[length + 1];
    if (bigger == nullptr)
    {
        // The old text goes too, so a failed append leaves an empty string and not the text from
        // before.
        Release();
        return false;
    }
    // The terminator isn't copied; the caller writes it after the new bytes.
    if (keepText && m_Text != nullptr)
        std::memcpy (bigger, m_Text, m_Length);
    delete[] m_Text;
    m_Text = bigger;
    m_Capacity = (std::uint16_t) (length + 1);
    return true;
}

void UTF8String::Release() noexcept
{
    delete[] m_Text;
    m_Text = nullptr;
    m_Capacity = 0;
    m_Length = 0;
}

void UTF8String::Assign (const char* text)
{
    if (text == nullptr)
        text = "";
    const std::size_t length = std::strlen (text);
    // A text past the limit is cut before the cast, since a length of 65537 would become 1.
    Assign (text, (unsigned short)(length < kMaxLength ? length : fittingCount (text, length, 0)));
}

void UTF8String::Assign (const char* bytes, unsigned short count)
{
    if (bytes == nullptr)
        count = 0;
    const std::size_t length = fittingCount (bytes, count, 0);
    // Bytes taken from our own text fit the present buffer, so Reserve doesn't free what is read
    // next.
    if (! Reserve (length, false))
        return;
    std::memmove (m_Text, bytes, length); // bytes may lie in our own buffer
    m_Length = (std::uint16_t)length;
    m_Text[length] = 0;
}

void UTF8String::Assign (const UTF8String& other)
{
    if (this == &other)
        return;
    if (other.m_Text == nullptr)
    {
        Release();
        return;
    }
    // A copy takes the source's capacity too, not only its length; when the two are equal the
    // buffer is used again.
    if (m_Capacity != other.m_Capacity)
    {
        Release();
        m_Text = new (std::nothrow) char[other.m_Capacity];
        if (m_Text == nullptr)
            return;
        m_Capacity = other.m_Capacity;
    }
    std::memcpy (m_Text, other.m_Text, other.m_Capacity);
    m_Length = other.m_Length;
}

void UTF8String::AssignWide (const char16_t* text, unsigned short maxUnits)
{
    Clear();
    if (text == nullptr)
    {
        // Gives an empty text that has a buffer, unlike a released one.
        Assign ("", 0);
        return;
    }
    AppendWide (text, maxUnits);
}

void UTF8String::Clear() noexcept
{
    m_Length = 0;
    if (m_Text != nullptr)
        m_Text[0] = 0;
}

std::uint16_t UTF8String::GetCharCount() const noexcept
{
    // Characters are counted by jumping from lead byte to lead byte: 'a', 0xC3 0xA9, 'b' is 4
    // bytes but 3 characters.
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < m_Length; pos += charSize ((std::uint8_t)m_Text[pos]))
        ++count;
    return (std::uint16_t)count;
}

const char* UTF8String::GetCharPointer (unsigned short index) const noexcept
{
    std::size_t pos = 0;
    for (unsigned short i = 0; i < index && pos < m_Length; ++i)
        pos += charSize ((std::uint8_t)m_Text[pos]);
    // The pointer leads into the buffer and lasts until the text changes; past the end it is a
    // constant empty text.
    return pos < m_Length ? m_Text + pos : "";
}

std::uint16_t UTF8String::ToWide (char16_t* units, unsigned short capacity) const noexcept
{
    if (units == nullptr || capacity == 0 || m_Length == 0)
        return 0;

    const auto* bytes = (const std::uint8_t*)m_Text;
    const std::size_t end = m_Length;
    std::size_t pos = 0;
    std::size_t written = 0;

    // Continuation bytes after pos that belong to the sequence, up to `wanted`.
    auto continuations = [&] (std::size_t wanted)
    {
        std::size_t found = 0;
        while (found < wanted && pos + 1 + found < end && isContinuation (bytes[pos + 1 + found]))
            ++found;
        return found;
    };

    while (pos < end && bytes[pos] != 0)
    {
        // All or nothing: a text that doesn't fit gives an empty result and 0, not a cut one. The
        // terminator needs its place too, so "abc" needs a capacity of 4.
        if (written >= capacity)
        {
            units[0] = 0;
            return 0;
        }

        const std::uint8_t lead = bytes[pos];
        char16_t unit = kReplacement;
        std::size_t used = 1;

        if (lead < 0x80)
        {
            unit = lead;
        }
        else if (lead >= 0xC0 && lead < 0xE0)
        {
            // A byte that doesn't continue the sequence is not skipped: in 0xC3 'a' only the lead
            // is replaced and 'a' is read next.
            used += continuations (1);
            if (used == 2)
            {
                const auto decoded = (char16_t)(((lead & 0x1F) << 6) | (bytes[pos + 1] & 0x3F));
                // 0xC3 0xA9 decodes to 0xE9. A value that a shorter form could hold, such as 0xC0
                // 0x80, stays a replacement.
                if (decoded >= 0x80)
                    unit = decoded;
            }
        }
        else if (lead >= 0xE0 && lead < 0xF0)
        {
            used += continuations (2);
            if (used == 3)
            {
                const auto decoded =
                    (char16_t)(((lead & 0x0F) << 12) | ((bytes[pos + 1] & 0x3F) << 6) | (bytes[pos + 2] & 0x3F));
                // Overlong forms and encoded surrogates keep the replacement.
                if (decoded >= 0x800 && (decoded < 0xD800 || decoded > 0xDFFF))
                    unit = decoded;
            }
        }
        else if (lead >= 0xF0 && lead < 0xF8)
        {
            // Beyond one UTF-16 unit: the whole sequence becomes one replacement.
            used += continuations (3);
        }
        // Stray continuation bytes and 0xF8-0xFF stay one replacement each.

        units[written++] = unit;
        pos += used;
    }

    if (written >= capacity)
    {
        units[0] = 0;
        return 0;
    }
    units[written] = 0;
    return (std::uint16_t)written;
}

int UTF8String::Compare (const UTF8String& other) const noexcept
{
    if (m_Text == nullptr || other.m_Text == nullptr)
    {
        // Two strings without buffers are equal; against any text the one without sorts last.
        if (m_Text == other.m_Text)
            return 0;
        return m_Text == nullptr ? 1 : -1;
    }
    return compareBytes (m_Text, m_Length, other.m_Text, other.m_Length);
}

int UTF8String::Compare (const char* text) const noexcept
{
    if (text == nullptr)
        return -1;
    if (m_Text == nullptr)
        return 1;
    return compareBytes (m_Text, m_Length, text, std::strlen (text));
}

UTF8String& UTF8String::operator+= (const UTF8String& other)
{
    // Into an empty string the other is copied whole, so it takes on that capacity or, from a
    // string without a buffer, gives up its own.
    if (IsEmpty())
        Assign (other);
    else
        AppendBytes (other.m_Text, other.m_Length);
    return *this;
}

UTF8String& UTF8String::operator+= (const char* text)
{
    if (text != nullptr)
        AppendBytes (text, std::strlen (text));
    return *this;
}

void UTF8String::AppendBytes (const char* bytes, std::size_t count)
{
    if (bytes == nullptr)
        count = 0;
    count = fittingCount (bytes, count, m_Length);

    // Appending our own text: find it again after a reallocation.
    const bool own = m_Text != nullptr && bytes >= m_Text && bytes < m_Text + m_Capacity;
    // Reserve may free the old buffer, so the position is kept as an offset, which stays right in
    // the new one.
    const std::size_t ownOffset = own ? (std::size_t) (bytes - m_Text) : 0;

    const std::size_t length = (std::size_t)m_Length + count;
    if (! Reserve (length, true))
        return;
    // An empty text without a buffer has no bytes to move (and no pointer to move them from).
    if (count != 0)
        std::memmove (m_Text + m_Length, own ? m_Text + ownOffset : bytes, count);
    m_Length = (std::uint16_t)length;
    m_Text[length] = 0;
}

void UTF8String::AppendWide (const char16_t* text, unsigned short maxUnits)
{
    if (text == nullptr)
        return;

    // Whole characters only, up to the 16-bit limit.
    std::size_t bytes = 0;
    std::size_t units = 0;
    for (; units < maxUnits && text[units] != 0; ++units)
    {
        const std::size_t size = utf8Size (text[units]);
        // Stops before the first character that doesn't fit, so `bytes` is the exact size the
        // second loop writes.
        if ((std::size_t)m_Length + bytes + size > kMaxLength)
            break;
        bytes += size;
    }

    // Room for three bytes a unit, the widest form, as a converted text is sized.
    if (! Reserve ((std::size_t)m_Length + 3 * units, true))
        return;
    char* out = m_Text + m_Length;
    for (std::size_t i = 0; i < units; ++i)
        out = writeUtf8 (out, text[i]);
    m_Length = (std::uint16_t) (m_Length + bytes);
    m_Text[m_Length] = 0;
}

void UTF8String::AppendDecimal (std::int32_t number)
{
    char text[16];
    // The longest result, "-2147483648", has 11 characters and fits.
    const int length = std::snprintf (text, sizeof text, "%d", (int)number);
    AppendBytes (text, (std::size_t)length);
}

void UTF8String::AppendHex8 (std::uint8_t number)
{
    char text[8];
    const int length = std::snprintf (text, sizeof text, "0x%02x", (unsigned)number);
    AppendBytes (text, (std::size_t)length);
}

void UTF8String::AppendHex16 (std::uint16_t number)
{
    char text[8];
    const int length = std::snprintf (text, sizeof text, "0x%04x", (unsigned)number);
    AppendBytes (text, (std::size_t)length);
}

void UTF8String::AppendHex32 (std::uint32_t number)
{
    char text[16];
    const int length = std::snprintf (text, sizeof text, "0x%08x", (unsigned)number);
    AppendBytes (text, (std::size_t)length);
}

void UTF8String::AppendHex (std::uint32_t number)
{
    char text[16];
    // No prefix and no padding: 255 becomes "ff", where AppendHex32 writes "0x000000ff".
    const int length = std::snprintf (text, sizeof text, "%x", (unsigned)number);
    AppendBytes (text, (std::size_t)length);
}

void UTF8String::AppendHexBytes (const void* bytes, std::size_t count)
{
    if (bytes == nullptr || count == 0)
        return;

    static const char digits[] = "0123456789abcdef";
    // Each byte takes two digits and a space, and the last space stays: 0x0A 0xFF becomes "0a ff
    // ". Bytes that don't fit are left out whole.
    const std::size_t room = (kMaxLength - m_Length) / 3;
    if (count > room)
        count = room;
    if (! Reserve ((std::size_t)m_Length + count * 3, true))
        return;

    const auto* in = (const std::uint8_t*)bytes;
    char* out = m_Text + m_Length;
    for (std::size_t i = 0; i < count; ++i)
    {
        *out++ = digits[in[i] >> 4];
        *out++ = digits[in[i] & 0x0F];
        *out++ = ' ';
    }
    m_Length = (std::uint16_t) (m_Length + count * 3);
    m_Text[m_Length] = 0;
}

void UTF8String::AppendFloat (float number, unsigned short decimals)
{
    const std::string text = floatingText ((double)number, decimals);
    AppendBytes (text.data(), text.size());
}

bool UTF8String::ContainsNoCase (const char* pattern) const noexcept
{
    return findNoCase (m_Text, m_Length, pattern, false) >= 0;
}

UTF8String UTF8String::AfterPatternNoCase (const char* pattern, bool includePattern) const
{
    UTF8String result;
    const long start = findNoCase (m_Text, m_Length, pattern, false);
    if (start >= 0)
    {
        // For "key=val" and "=" start is 3: the result is "val" from 4, or "=val" from 3 with the
        // pattern.
        const std::size_t from = (std::size_t)start + (includePattern ? 0 : std::strlen (pattern));
        result.Assign (m_Text + from, (unsigned short)(m_Length - from));
    }
    return result;
}

UTF8String UTF8String::AfterLastPatternNoCase (const char* pattern, bool includePattern) const
{
    UTF8String result;
    // Searches from the end, so "a/b/c" with "/" gives "c" where the first-match form gives "b/c".
    const long start = findNoCase (m_Text, m_Length, pattern, true);
    if (start >= 0)
    {
        const std::size_t from = (std::size_t)start + (includePattern ? 0 : std::strlen (pattern));
        result.Assign (m_Text + from, (unsigned short)(m_Length - from));
    }
    return result;
}

UTF8String operator+ (const UTF8String& a, const UTF8String& b)
{
    UTF8String result (a);
    result += b;
    return result;
}

UTF8String operator+ (const UTF8String& a, const char* b)
{
    UTF8String result (a);
    result += b;
    return result;
}

bool operator== (const UTF8String& a, const UTF8String& b) noexcept
{
    // Lengths are compared first, so memcmp stays inside both texts.
    return a.GetLength() == b.GetLength() && std::memcmp (a.GetText(), b.GetText(), a.GetLength()) == 0;
}

bool operator== (const UTF8String& a, const char* b) noexcept
{
    // A null b equals nothing, not even an empty string.
    return b != nullptr && std::strlen (b) == a.GetLength() && std::memcmp (a.GetText(), b, a.GetLength()) == 0;
}

} // namespace CPNS
