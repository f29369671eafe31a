/*
 * Fills a buffer with kernel randomness through getrandom and hands whatever is still unfilled to
 * a /dev/urandom reader, both looping over short reads and interrupted calls.
 */
#include "platform/posix/RandomBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace vimo::posix
{

namespace
{
bool readUrandom (std::uint8_t* destination, std::size_t count) noexcept
{
    const int fd = ::open ("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    std::size_t done = 0;
    while (done < count)
    {
        const ssize_t got = ::read (fd, destination + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero would repeat forever, so end of file stops the loop like an error.
        if (got <= 0)
            break;
        done += static_cast<std::size_t> (got);
    }
    ::close (fd);
    return done == count;
}
} // namespace

bool fillRandomBytes (std::uint8_t* destination, std::size_t count) noexcept
{
    if (destination == nullptr)
        return false;

    std::size_t done = 0;
    while (done < count)
    {
        const ssize_t got = ::getrandom (destination + done, count - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already delivered stay; with 32 asked and 20 done, only the last 12 come from the
        // fallback.
        if (got <= 0)
            return readUrandom (destination + done, count - done);
        done += static_cast<std::size_t> (got);
    }
    return true;
}

} // namespace vimo::posix
