#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vimo::posix
{

// One stored preference: an integer of a given width, a UTF-16 text or bytes.
struct PreferenceValue
{
    enum class Kind
    {
        integer,
        text,
        data
    };

    Kind kind = Kind::integer;
    int width = 4; // bytes of an integer: 1, 2 or 4
    std::int64_t number = 0;
    std::u16string text;
    std::vector<std::uint8_t> data;
};

using PreferenceMap = std::map<std::string, PreferenceValue>;

// The user's ChordPlex preferences: one file in a folder, shared by every
// ChordPlex program of the user. Writes go to a temporary file renamed over the
// store, under an exclusive lock on a lock file, so a reader never sees half a
// store and two writers never lose each other's changes. A store that cannot
// be parsed counts as absent. Any thread, any process.
class PreferencesStore
{
public:
    explicit PreferencesStore (std::string folder);

    // $XDG_CONFIG_HOME/ChordPlex, else ~/.config/ChordPlex; read on every call.
    static std::string defaultFolder();

    const std::string& folder() const noexcept { return storeFolder; }
    std::string filePath() const;

    // Takes the lock shared; empty when missing or corrupt.
    PreferenceMap read() const;

    // Takes the lock exclusively for the whole read-change-write; the store is
    // written only when change returns true. False when the store could not
    // be locked or written.
    bool update (const std::function<bool (PreferenceMap&)>& change);

    // The file form, exposed for tests of the parser.
    static std::string serialise (const PreferenceMap& values);
    static bool parse (const std::string& contents, PreferenceMap& values);

    static constexpr std::size_t maxFileBytes = 4u * 1024u * 1024u;

private:
    std::string storeFolder;
};

} // namespace vimo::posix
