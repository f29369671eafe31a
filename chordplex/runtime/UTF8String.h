#pragma once

#include <cstddef>
#include <cstdint>

namespace CPNS
{

// The stack's owned UTF-8 text: a buffer with a 16-bit capacity and a 16-bit
// length. Copies never share buffers. Text that would not fit the 16-bit
// capacity is cut at a character boundary. Plain value: no locks; one thread
// at a time per instance.
class UTF8String
{
public:
    static constexpr std::uint16_t kMaxLength = 0xFFFE; // plus terminator fits 16 bits

    UTF8String() noexcept = default;
    explicit UTF8String (unsigned short room);
    UTF8String (const char* text);
    UTF8String (const char16_t* text);
    UTF8String (const UTF8String& other);
    UTF8String (UTF8String&& other) noexcept;
    ~UTF8String();

    UTF8String& operator= (const UTF8String& other);
    UTF8String& operator= (UTF8String&& other) noexcept;

    static UTF8String FromUnsigned (std::uint32_t number);
    static UTF8String FromInt (std::int32_t number);
    static UTF8String FromFloat (float number, unsigned short decimals);
    static UTF8String FromDouble (double number, unsigned short decimals);

    // Shared empty text for functions that must return a reference.
    static const UTF8String& GetEmpty() noexcept;

    void Assign (const char* text);
    void Assign (const char* bytes, unsigned short count);
    void Assign (const UTF8String& other);
    // Stops at a zero unit or after maxUnits units.
    void AssignWide (const char16_t* text, unsigned short maxUnits = 0xFFFF);
    void Clear() noexcept;

    bool IsEmpty() const noexcept { return m_Length == 0; }
    std::uint16_t GetLength() const noexcept { return m_Length; }
    std::uint16_t GetCapacity() const noexcept { return m_Capacity; }
    std::uint16_t GetCharCount() const noexcept;
    const char* GetText() const noexcept { return m_Length != 0 ? m_Text : ""; }
    operator const char*() const noexcept { return GetText(); }
    bool HasBuffer() const noexcept { return m_Text != nullptr; }

    // The text from character `index` on (counted from 0); "" past the end.
    const char* GetCharPointer (unsigned short index) const noexcept;

    // Decodes into `units` (room for `capacity` units, terminator included).
    // Returns the units written before the terminator, or 0 when they do not
    // fit. Malformed sequences become U+FFFD.
    std::uint16_t ToWide (char16_t* units, unsigned short capacity) const noexcept;

    // Signed byte order; a string without a buffer sorts after every other.
    int Compare (const UTF8String& other) const noexcept;
    int Compare (const char* text) const noexcept;

    UTF8String& operator+= (const UTF8String& other);
    UTF8String& operator+= (const char* text);
    void AppendWide (const char16_t* text, unsigned short maxUnits = 0xFFFF);
    void AppendDecimal (std::int32_t number);
    void AppendHex8 (std::uint8_t number);
    void AppendHex16 (std::uint16_t number);
    void AppendHex32 (std::uint32_t number);
    void AppendHex (std::uint32_t number);
    void AppendHexBytes (const void* bytes, std::size_t count);
    void AppendFloat (float number, unsigned short decimals);

    // Patterns are given in lower case; A-Z in the text match them.
    bool ContainsNoCase (const char* pattern) const noexcept;
    UTF8String AfterPatternNoCase (const char* pattern, bool includePattern) const;
    UTF8String AfterLastPatternNoCase (const char* pattern, bool includePattern) const;

private:
    // Makes room for `length` bytes plus terminator (exact size, old text
    // kept when keepText); false when memory is exhausted (string emptied).
    bool Reserve (std::size_t length, bool keepText);
    void Release() noexcept;
    void AppendBytes (const char* bytes, std::size_t count);

    char* m_Text = nullptr;
    std::uint16_t m_Capacity = 0;
    std::uint16_t m_Length = 0;
};

UTF8String operator+ (const UTF8String& a, const UTF8String& b);
UTF8String operator+ (const UTF8String& a, const char* b);

// Same text bytes, buffer or not (the implicit conversion would otherwise
// compare pointers).
bool operator== (const UTF8String& a, const UTF8String& b) noexcept;
bool operator== (const UTF8String& a, const char* b) noexcept;
inline bool operator!= (const UTF8String& a, const UTF8String& b) noexcept
{
    return ! (a == b);
}
inline bool operator!= (const UTF8String& a, const char* b) noexcept
{
    return ! (a == b);
}

} // namespace CPNS
