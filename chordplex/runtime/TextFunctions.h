#pragma once

#include <cstdint>

namespace CPNS
{

// Free text helpers for fixed buffers and UTF-16 texts. Null texts count as
// empty. Any thread; no locks.

std::uint16_t TextLength (const char* text) noexcept;
std::uint16_t WideTextLength (const char16_t* text) noexcept;

// Copies at most maxBytes bytes into a buffer of maxBytes + 1 and always
// terminates it.
void CopyText (char* destination, const char* source, std::uint16_t maxBytes) noexcept;
void CopyWideText (char16_t* destination, const char16_t* source, std::uint16_t maxUnits) noexcept;

// Signed difference of the first differing units, 0 when equal.
int CompareWideText (const char16_t* a, const char16_t* b) noexcept;

// First occurrence of a lower-case pattern, A-Z in the text matching their
// lower-case forms: start of the match and the position just after it.
bool FindPatternNoCase (const char* text, const char* pattern, const char*& start, const char*& after) noexcept;

} // namespace CPNS
