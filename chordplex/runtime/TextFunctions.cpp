/*
 * Measures, copies, compares and searches zero-terminated texts without allocating memory. The
 * functions share no state, and each checks its pointers before reading through them.
 */
#include "chordplex/runtime/TextFunctions.h"

#include <cstddef>
#include <cstring>

namespace CPNS
{

std::uint16_t TextLength (const char* text) noexcept
{
    return text != nullptr ? (std::uint16_t)std::strlen (text) : 0;
}

std::uint16_t WideTextLength (const char16_t* text) noexcept
{
    if (text == nullptr)
        return 0;
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return (std::uint16_t)length;
}

void CopyText (char* destination, const char* source, std::uint16_t maxBytes) noexcept
{
    if (destination == nullptr)
        return;
    std::size_t i = 0;
    if (source != nullptr)
        for (; i < maxBytes && source[i] != 0; ++i)
            destination[i] = source[i];
    // i is at most maxBytes, which is why the buffer needs one extra byte; a null source leaves i
    // at 0 and gives an empty text.
    destination[i] = 0;
}

void CopyWideText (char16_t* destination, const char16_t* source, std::uint16_t maxUnits) noexcept
{
    if (destination == nullptr)
        return;
    std::size_t i = 0;
    if (source != nullptr)
        for (; i < maxUnits && source[i] != 0; ++i)
            destination[i] = source[i];
    destination[i] = 0;
}

int CompareWideText (const char16_t* a, const char16_t* b) noexcept
{
    static const char16_t empty = 0;
    if (a == nullptr)
        a = &empty;
    if (b == nullptr)
        b = &empty;
    // Equal units that are both 0 end the loop with 0; "ab" against "abc" gives 0 - 99 = -99.
    for (;; ++a, ++b)
        if (*a != *b || *a == 0)
            return (int)*a - (int)*b;
}

bool FindPatternNoCase (const char* text, const char* pattern, const char*& start, const char*& after) noexcept
{
    if (text == nullptr || *text == 0 || pattern == nullptr || *pattern == 0)
        return false;

    for (const char* candidate = text; *candidate != 0; ++candidate)
    {
        // Only the text is folded, so a capital in the pattern never matches. Searching "xABc" for
        // "ab" puts start at offset 1 and after at offset 3; without a match neither is written.
        std::size_t i = 0;
        for (; pattern[i] != 0; ++i)
        {
            char c = candidate[i];
            if (c >= 'A' && c <= 'Z')
                c = (char)(c - 'A' + 'a');
            if (c != pattern[i]) // also stops at the text's end
                break;
        }
        if (pattern[i] == 0)
        {
            start = candidate;
            after = candidate + i;
            return true;
        }
    }
    return false;
}

} // namespace CPNS
