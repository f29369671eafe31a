/*
 * Keeps typed preferences in one text file that several processes may share. read() parses it
 * under a shared lock; update() holds an exclusive lock while it reads, lets the callback change
 * the map, and replaces the file whole through a temporary and a rename. The lock lives in a
 * separate file because the rename puts a new file in place of the old, and a lock on the old one
 * would no longer guard anything. serialise() and parse() define the format together and must
 * change together.
 */
#include "platform/posix/PreferencesStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo::posix
{

namespace
{
const char* const header = "ChordPlexPreferences 1";
const char* const fileName = "preferences";
const char* const lockName = "preferences.lock";
constexpr std::size_t maxKeyBytes = 16384;

bool makeFolders (const std::string& path)
{
    if (path.empty())
        return false;
    // Makes each parent before its child: "/a/b" gives "/a", then "/a/b". The search starts at 1
    // to pass over a leading slash.
    for (std::size_t slash = path.find ('/', 1);; slash = path.find ('/', slash + 1))
    {
        const std::string part = path.substr (0, slash);
        if (::mkdir (part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Holds a flock on the store's lock file for one scope.
class FileLock
{
public:
    // A failure leaves fd at -1, to be seen through held(). A shared lock creates neither folder
    // nor lock file, so reading leaves the disk as it was.
    FileLock (const std::string& folder, bool exclusive)
    {
        if (exclusive && ! makeFolders (folder))
            return;
        const std::string path = folder + "/" + lockName;
        fd = ::open (path.c_str(), (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // Waits until the other holders let go; a signal may interrupt the wait, which is then
        // taken up again.
        while (::flock (fd, exclusive ? LOCK_EX : LOCK_SH) != 0)
        {
            if (errno != EINTR)
            {
                ::close (fd);
                fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (fd >= 0)
            ::close (fd); // drops the lock
    }
    // A copy would close the same descriptor twice.
    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;
    bool held() const noexcept { return fd >= 0; }

private:
    int fd = -1;
};

// Appends to contents, so the caller passes an empty string. On failure, part of the file may
// already be in it.
bool readWholeFile (const std::string& path, std::string& contents)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read (fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (contents.size() + static_cast<std::size_t> (got) > PreferencesStore::maxFileBytes)
        {
            ok = false; // no store of ours is that large
            break;
        }
        contents.append (buffer, static_cast<std::size_t> (got));
    }
    ::close (fd);
    return ok;
}

// One write may take fewer bytes than asked, so this goes on from where the last one stopped.
bool writeAll (int fd, const std::string& contents)
{
    std::size_t done = 0;
    while (done < contents.size())
    {
        const ssize_t put = ::write (fd, contents.data() + done, contents.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t> (put);
    }
    return true;
}

// Keys are stored as UTF-8 with blanks, controls and '%' written as %XX.
std::string escapeKey (const std::string& key)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : key)
    {
        // Blanks separate the fields and newlines end the records, so neither may appear in a
        // stored key: "a b%" becomes "a%20b%25". Bytes from 0x80 up pass unchanged, which keeps
        // UTF-8 intact.
        if (c <= 0x20 || c == '%' || c == 0x7F)
        {
            result += '%';
            result += digits[c >> 4];
            result += digits[c & 15];
        }
        else
            result += static_cast<char> (c);
    }
    return result;
}

int hexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reverses escapeKey. A cut-off or non-hex escape is refused, and so is a key that is empty or
// longer than maxKeyBytes.
bool unescapeKey (const std::string& text, std::string& key)
{
    key.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            key += text[i];
            continue;
        }
        // Both digits must be there: "%4" at the end fails, "%41" passes.
        if (i + 2 >= text.size())
            return false;
        const int high = hexDigit (text[i + 1]);
        const int low = hexDigit (text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        key += static_cast<char> (high * 16 + low);
        i += 2;
    }
    return ! key.empty() && key.size() <= maxKeyBytes;
}

std::string toHex (const std::uint8_t* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve (count * 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        result += digits[bytes[i] >> 4];
        result += digits[bytes[i] & 15];
    }
    return result;
}

// Empty text is valid and gives no bytes, which is how an empty string or data value comes back.
bool fromHex (const std::string& text, std::vector<std::uint8_t>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve (text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const int high = hexDigit (text[i]);
        const int low = hexDigit (text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back (static_cast<std::uint8_t> (high * 16 + low));
    }
    return true;
}

// Width is in bytes. Twelve characters are enough for the widest case, -2147483648, which takes
// 11. The number is left alone on failure.
bool parseInteger (const std::string& text, int width, std::int64_t& number)
{
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll (text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    // Width 1 gives 128, so -128 to 127 is accepted; width 4 gives 2147483648.
    const long long limit = 1ll << (width * 8 - 1);
    if (value < -limit || value >= limit)
        return false;
    number = value;
    return true;
}
} // namespace

PreferencesStore::PreferencesStore (std::string folder) : storeFolder (std::move (folder)) {}

std::string PreferencesStore::defaultFolder()
{
    const char* config = std::getenv ("XDG_CONFIG_HOME");
    // A relative path is ignored, as it would depend on the current directory.
    if (config != nullptr && config[0] == '/')
        return std::string (config) + "/ChordPlex";
    const char* home = std::getenv ("HOME");
    return std::string (home != nullptr && home[0] != 0 ? home : "/tmp") + "/.config/ChordPlex";
}

std::string PreferencesStore::filePath() const
{
    return storeFolder + "/" + fileName;
}

std::string PreferencesStore::serialise (const PreferenceMap& values)
{
    std::ostringstream out;
    out << header << '\n';
    for (const auto& [key, value] : values)
    {
        switch (value.kind)
        {
            case PreferenceValue::Kind::integer:
                out << 'i' << value.width << ' ' << escapeKey (key) << ' ' << value.number << '\n';
                break;
            case PreferenceValue::Kind::text:
            {
                std::vector<std::uint8_t> units;
                // High byte first whatever the machine's own order, so 'A' is written as 0041.
                for (char16_t unit : value.text)
                {
                    units.push_back (static_cast<std::uint8_t> (unit >> 8));
                    units.push_back (static_cast<std::uint8_t> (unit & 0xFF));
                }
                out << "s " << escapeKey (key) << ' ' << toHex (units.data(), units.size()) << '\n';
                break;
            }
            case PreferenceValue::Kind::data:
                out << "d " << escapeKey (key) << ' ' << toHex (value.data.data(), value.data.size()) << '\n';
                break;
        }
    }
    return out.str();
}

// All or nothing: values is emptied first and filled after the last line has passed, so one bad
// line leaves an empty map and false.
bool PreferencesStore::parse (const std::string& contents, PreferenceMap& values)
{
    values.clear();
    std::istringstream in (contents);
    std::string line;
    if (! std::getline (in, line) || line != header)
        return false;

    PreferenceMap parsed;
    while (std::getline (in, line))
    {
        if (line.empty())
            continue;
        // Escaped keys hold no blank, so the first two blanks split the line: "i4 volume -5" gives
        // kind "i4", key "volume" and body "-5". An empty value still needs its second blank.
        const auto firstBlank = line.find (' ');
        const auto secondBlank = firstBlank == std::string::npos ? std::string::npos : line.find (' ', firstBlank + 1);
        if (secondBlank == std::string::npos)
            return false;
        const std::string kind = line.substr (0, firstBlank);
        const std::string body = line.substr (secondBlank + 1);
        std::string key;
        if (! unescapeKey (line.substr (firstBlank + 1, secondBlank - firstBlank - 1), key))
            return false;

        PreferenceValue value;
        if (kind == "i1" || kind == "i2" || kind == "i4")
        {
            value.kind = PreferenceValue::Kind::integer;
            value.width = kind[1] - '0';
            if (! parseInteger (body, value.width, value.number))
                return false;
        }
        else if (kind == "s")
        {
            std::vector<std::uint8_t> units;
            if (! fromHex (body, units) || units.size() % 2 != 0)
                return false;
            value.kind = PreferenceValue::Kind::text;
            for (std::size_t i = 0; i < units.size(); i += 2)
                value.text += static_cast<char16_t> ((units[i] << 8) | units[i + 1]);
        }
        else if (kind == "d")
        {
            value.kind = PreferenceValue::Kind::data;
            if (! fromHex (body, value.data))
                return false;
        }
        else
            return false;

        if (! parsed.emplace (std::move (key), std::move (value)).second)
            return false; // a key twice: not a file we wrote
    }
    values = std::move (parsed);
    return true;
}

// Goes on even without the lock, for example before the lock file exists. As update() swaps the
// file by rename, a reader opens either the old contents or the new. A missing or malformed file
// gives an empty map.
PreferenceMap PreferencesStore::read() const
{
    PreferenceMap values;
    FileLock lock (storeFolder, false);
    std::string contents;
    if (readWholeFile (filePath(), contents))
        parse (contents, values);
    return values;
}

// The callback runs with the exclusive lock held. It must not call read() or update() on the same
// folder, because their own lock would wait for this one forever.
bool PreferencesStore::update (const std::function<bool (PreferenceMap&)>& change)
{
    FileLock lock (storeFolder, true);
    if (! lock.held())
        return false;

    PreferenceMap values;
    std::string contents;
    if (readWholeFile (filePath(), contents))
        parse (contents, values); // a corrupt store starts afresh

    // False from the callback means there is nothing to save; that counts as success and leaves
    // the file untouched.
    if (! change (values))
        return true;

    const std::string text = serialise (values);
    // In the same folder as the target, because rename cannot move a file across file systems.
    // mkstemp fills in the X's in place, so the string then holds the real name.
    std::string temporary = storeFolder + "/" + fileName + ".XXXXXX";
    const int fd = ::mkstemp (temporary.data());
    if (fd < 0)
        return false;
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an incomplete file.
    const bool written = writeAll (fd, text) && ::fsync (fd) == 0;
    ::close (fd);
    // Until the rename succeeds the old file stays in place, so a failure costs this change and
    // not the stored preferences.
    if (! written || ::rename (temporary.c_str(), filePath().c_str()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }
    return true;
}

} // namespace vimo::posix
