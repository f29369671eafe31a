#pragma once

#include "tests/support/TemporaryFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace vimo::test
{

// A tmpfs of a few pages, mounted for one test, where free space can be set
// page by page: the nearly full disk on which saves must not lose a file.
class SmallTmpfs
{
public:
    static constexpr juce::int64 pageSize = 4096;

    explicit SmallTmpfs (int pages)
    {
        const auto options = "size=" + std::to_string (pages * pageSize) + ",mode=0755";
        if (::mount ("tmpfs", folder.get().getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0)
            mounted = true;
        else
            failure = std::strerror (errno);
    }

    ~SmallTmpfs()
    {
        if (mounted)
            ::umount2 (folder.get().getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted; }
    const std::string& whyNotMounted() const noexcept { return failure; }
    juce::File file (const juce::String& name) const { return folder.file (name); }

    juce::int64 freePages() const
    {
        struct statvfs info
        {
        };
        ::statvfs (folder.get().getFullPathName().toRawUTF8(), &info);
        return (juce::int64)info.f_bavail * (juce::int64)info.f_frsize / pageSize;
    }

    // Grows or shrinks a filler file until exactly this many pages are free.
    bool leaveFreePages (juce::int64 pages)
    {
        const auto path = folder.file (".filler").getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;

        const std::vector<char> zeros ((size_t)pageSize, 0);
        for (int round = 0; round < 1000 && freePages() != pages; ++round)
        {
            const auto size = (juce::int64)::lseek (fd, 0, SEEK_END);
            if (freePages() > pages)
            {
                if (::write (fd, zeros.data(), zeros.size()) <= 0)
                    break;
            }
            else if (size == 0 || ::ftruncate (fd, size - pageSize) != 0)
                break;
        }
        ::close (fd);
        return freePages() == pages;
    }

private:
    TemporaryFolder folder;
    bool mounted = false;
    std::string failure;
};

} // namespace vimo::test
