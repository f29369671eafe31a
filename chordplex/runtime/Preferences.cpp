/*
 * Reads and writes typed preference values through a store on the default folder, created anew for
 * each access, so nothing is cached here between calls. Getters build a key, read the map and
 * accept an entry only when its kind is the one asked for. Setters fill a PreferenceValue, tag it
 * with its kind and replace the entry inside the store's update callback. Both sides build keys
 * with makeKey, so a value is found again under the same section and name.
 */
#include "chordplex/runtime/Preferences.h"

#include "platform/posix/PreferencesStore.h"

#include <cstring>

namespace CPG
{

namespace
{
using vimo::posix::PreferenceMap;
using vimo::posix::PreferencesStore;
using vimo::posix::PreferenceValue;

constexpr std::size_t kMaxKeyPart = 2048;

// Encodes each 16-bit unit by itself in the UTF-8 bit layout, one to three bytes long. Surrogates
// are not joined, so a pair takes six bytes. Changing this would change the keys under which
// existing entries are found.
void appendUnits (std::string& key, const wchar_t* text)
{
    // The limit is tested before the character is read, so at most 2048 are touched and a longer
    // text needs no terminator within reach.
    for (std::size_t i = 0; i < kMaxKeyPart && text[i] != 0; ++i)
    {
        const auto unit = static_cast<std::uint16_t> (text[i]);
        if (unit < 0x80)
            key += static_cast<char> (unit);
        else if (unit < 0x800)
        {
            // Two bytes: 0x00E9 becomes 0xC3 0xA9.
            key += static_cast<char> (0xC0 | (unit >> 6));
            key += static_cast<char> (0x80 | (unit & 0x3F));
        }
        else
        {
            // Three bytes: 0x20AC becomes 0xE2 0x82 0xAC.
            key += static_cast<char> (0xE0 | (unit >> 12));
            key += static_cast<char> (0x80 | ((unit >> 6) & 0x3F));
            key += static_cast<char> (0x80 | (unit & 0x3F));
        }
    }
}

// Appends to key, so callers pass an empty string. Null parts are refused, but empty ones are
// accepted and still get the separator.
bool makeKey (const wchar_t* section, const wchar_t* name, std::string& key)
{
    if (section == nullptr || name == nullptr)
        return false;
    appendUnits (key, section);
    key += '\\';
    appendUnits (key, name);
    return true;
}

PreferencesStore userStore()
{
    return PreferencesStore (PreferencesStore::defaultFolder());
}

bool lookUp (const wchar_t* section, const wchar_t* name, PreferenceValue::Kind kind, PreferenceValue& value)
{
    std::string key;
    if (! makeKey (section, name, key))
        return false;
    // The map is held in a local because the iterator below points into it.
    const PreferenceMap values = userStore().read();
    const auto found = values.find (key);
    // An entry of another kind is reported just like a missing one, so the caller's default
    // survives.
    if (found == values.end() || found->second.kind != kind)
        return false;
    value = found->second;
    return true;
}

bool store (const wchar_t* section, const wchar_t* name, PreferenceValue value)
{
    std::string key;
    if (! makeKey (section, name, key))
        return false;
    // Only this key is assigned in the map that update passes in. An existing entry is replaced
    // whole, including its kind, so an integer can become a text.
    return userStore().update (
        [&] (PreferenceMap& values)
        {
            values[key] = std::move (value);
            return true;
        });
}

// The stored width is not compared, so an entry saved at one width can be read at another. The
// cast then keeps the low bits: 300 read as an 8-bit value gives 44.
template <typename Integer> bool getInteger (const wchar_t* section, const wchar_t* name, Integer& out)
{
    PreferenceValue value;
    if (! lookUp (section, name, PreferenceValue::Kind::integer, value))
        return false;
    out = static_cast<Integer> (value.number);
    return true;
}

bool setInteger (const wchar_t* section, const wchar_t* name, std::int64_t number, int width)
{
    PreferenceValue value;
    value.kind = PreferenceValue::Kind::integer;
    value.width = width;
    value.number = number;
    return store (section, name, std::move (value));
}
} // namespace

bool PrefGetInt32 (const wchar_t* section, const wchar_t* name, std::int32_t& value)
{
    return getInteger (section, name, value);
}

bool PrefGetInt16 (const wchar_t* section, const wchar_t* name, std::int16_t& value)
{
    return getInteger (section, name, value);
}

bool PrefGetInt8 (const wchar_t* section, const wchar_t* name, std::int8_t& value)
{
    return getInteger (section, name, value);
}

bool PrefGetBool (const wchar_t* section, const wchar_t* name, bool& value)
{
    // Goes through a local integer so value stays untouched on failure. Any nonzero number counts
    // as true.
    std::int32_t number = 0;
    if (! getInteger (section, name, number))
        return false;
    value = number != 0;
    return true;
}

bool PrefSetInt32 (const wchar_t* section, const wchar_t* name, std::int32_t value)
{
    return setInteger (section, name, value, 4);
}

bool PrefSetInt16 (const wchar_t* section, const wchar_t* name, std::int16_t value)
{
    return setInteger (section, name, value, 2);
}

bool PrefSetInt8 (const wchar_t* section, const wchar_t* name, std::int8_t value)
{
    return setInteger (section, name, value, 1);
}

bool PrefSetString (const wchar_t* section, const wchar_t* name, const char16_t* text)
{
    if (text == nullptr)
        return false;
    PreferenceValue value;
    value.kind = PreferenceValue::Kind::text;
    value.text = text;
    return store (section, name, std::move (value));
}

bool PrefSetData (const wchar_t* section, const wchar_t* name, const void* data, std::uint32_t length)
{
    if (data == nullptr || length == 0)
        return false;
    PreferenceValue value;
    value.kind = PreferenceValue::Kind::data;
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    value.data.assign (bytes, bytes + length);
    return store (section, name, std::move (value));
}

bool PrefGetString (const wchar_t* section, const wchar_t* name, char16_t* buffer, std::uint32_t capacity,
                    std::uint32_t& length)
{
    PreferenceValue value;
    if (! lookUp (section, name, PreferenceValue::Kind::text, value))
        return false;
    const auto units = static_cast<std::uint32_t> (value.text.size());
    // Capacity 0 must be tested before the subtraction, which would otherwise wrap to the largest
    // unsigned value. A text of 5 units needs a capacity of at least 6, for the terminator.
    if (buffer == nullptr || capacity == 0 || units > capacity - 1)
    {
        // Length is set here but not when the lookup fails, so a caller that presets it can tell a
        // small buffer from a missing entry.
        length = units;
        return false;
    }
    std::memcpy (buffer, value.text.data(), units * sizeof (char16_t));
    buffer[units] = 0;
    length = units;
    return true;
}

bool PrefGetData (const wchar_t* section, const wchar_t* name, void* buffer, std::uint32_t& size)
{
    PreferenceValue value;
    if (! lookUp (section, name, PreferenceValue::Kind::data, value))
        return false;
    const auto needed = static_cast<std::uint32_t> (value.data.size());
    // A null buffer is a way to ask for the size: the call returns false with the needed byte
    // count in size.
    if (buffer == nullptr || size < needed)
    {
        size = needed;
        return false;
    }
    std::memcpy (buffer, value.data.data(), needed);
    size = needed;
    return true;
}

} // namespace CPG
