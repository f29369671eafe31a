/*
 * Builds a one-word system name by scanning an os-release file line by line, reducing each value
 * to plain printable characters, and asking uname when no ID was found.
 */
#include "platform/posix/SystemVersion.h"

#include <fstream>
#include <sys/utsname.h>

namespace vimo::posix
{

namespace
{
constexpr std::size_t maxLines = 200;
constexpr std::size_t maxValue = 64;

// os-release values may be quoted; anything odd inside is dropped.
std::string unquote (std::string value)
{
    // The size check keeps a lone quote from counting as its own closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr (1, value.size() - 2);
    std::string clean;
    for (char c : value)
        if (c > ' ' && c < 0x7F && c != '"' && c != '\'' && c != '\\' && clean.size() < maxValue)
            clean += c;
    return clean;
}
} // namespace

std::string systemVersionText (const char* osReleasePath)
{
    std::string id, version;
    if (osReleasePath != nullptr)
    {
        std::ifstream file (osReleasePath);
        std::string line;
        for (std::size_t n = 0; n < maxLines && std::getline (file, line); ++n)
        {
            if (line.size() > 1024)
                continue;
            // Matching only at the line start keeps VERSION_ID= out of the ID= branch; a repeated
            // key overwrites the earlier value.
            if (line.rfind ("ID=", 0) == 0)
                id = unquote (line.substr (3));
            else if (line.rfind ("VERSION_ID=", 0) == 0)
                version = unquote (line.substr (11));
        }
    }
    // A version without an ID is dropped, while an ID without a version stands alone.
    if (! id.empty())
        return id + version;

    utsname names{};
    if (uname (&names) == 0)
        return std::string (names.sysname) + names.release;
    return "Linux";
}

} // namespace vimo::posix
