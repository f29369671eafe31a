#pragma once

#include <cstdint>

namespace CPG
{

// Typed access to the user's ChordPlex preferences. A key is the section, a
// backslash and the name (each cut at 2048 characters; only the low 16 bits of
// a character count). Reads give false and leave the out value alone when the
// key is absent or of another kind; writes return whether the store was
// written. Any thread; no lock of the stack is taken (the store locks its file).

bool PrefGetInt32 (const wchar_t* section, const wchar_t* name, std::int32_t& value);
bool PrefGetInt16 (const wchar_t* section, const wchar_t* name, std::int16_t& value);
bool PrefGetInt8 (const wchar_t* section, const wchar_t* name, std::int8_t& value);
bool PrefGetBool (const wchar_t* section, const wchar_t* name, bool& value);

bool PrefSetInt32 (const wchar_t* section, const wchar_t* name, std::int32_t value);
bool PrefSetInt16 (const wchar_t* section, const wchar_t* name, std::int16_t value);
bool PrefSetInt8 (const wchar_t* section, const wchar_t* name, std::int8_t value);
// False for a null text.
bool PrefSetString (const wchar_t* section, const wchar_t* name, const char16_t* text);
// False for a null buffer or length 0.
bool PrefSetData (const wchar_t* section, const wchar_t* name, const void* data, std::uint32_t length);

// Copies the text and a terminator into buffer (room for capacity units).
// length: the text's units; when it does not fit, false with length the
// units needed (terminator excluded) and nothing written.
bool PrefGetString (const wchar_t* section, const wchar_t* name, char16_t* buffer, std::uint32_t capacity,
                    std::uint32_t& length);
// size: in the buffer's size, out the data's length; false when absent or
// when the buffer is too small (size then says how much is needed).
bool PrefGetData (const wchar_t* section, const wchar_t* name, void* buffer, std::uint32_t& size);

} // namespace CPG
