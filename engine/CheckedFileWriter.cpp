/*
 * Saves a file by writing a temporary beside it and renaming that over the target. The path runs
 * from following links, through creating, writing, syncing and measuring the temporary, to the
 * rename and a sync of the folder. Until the rename each failure goes through one exit that
 * deletes the temporary, so the order of the steps is what protects the old contents. A successful
 * save then clears out old leftovers, recognised by the name pattern that the naming helper
 * builds.
 */
#include "engine/CheckedFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo
{

namespace
{
const char* const temporarySuffix = ".vimo-partial";
constexpr int maxLinkHops = 40;

juce::String temporaryNameFor (const juce::String& targetName)
{
    // Short enough that the name stays within what a folder entry may hold.
    auto base = targetName;
    // Counts bytes but drops whole characters, so no UTF-8 sequence is cut. At most 200 + 1 + 1 +
    // 8 + 13 = 223 bytes result.
    while (base.getNumBytesAsUTF8() > 200)
        base = base.dropLastCharacters (1);
    // Padding keeps the tag at eight digits, which isTemporaryName relies on: 0x2f becomes
    // 0000002f.
    const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64() & 0xffffffff);
    return "." + base + "." + tag.paddedLeft ('0', 8) + temporarySuffix;
}

juce::String describeErrno (int error)
{
    return juce::String (std::strerror (error));
}

// For calls that return 0 on success; errno is looked at only after a failure, as success need not
// reset it.
int retryOnInterrupt (const std::function<int()>& call)
{
    int result;
    do
        result = call();
    while (result != 0 && errno == EINTR);
    return result;
}
} // namespace

CheckedFileWriter::CheckedFileWriter (WriteCall writeCall)
    : write (writeCall ? std::move (writeCall)
                       : [] (int fd, const void* data, size_t size) { return ::write (fd, data, size); })
{
}

juce::File CheckedFileWriter::resolveLinks (const juce::File& target)
{
    auto file = target;
    // The hop limit ends a cycle of links; the path reached by then is returned.
    for (int hop = 0; hop < maxLinkHops; ++hop)
    {
        struct stat info
        {
        };
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            break;

        char link[PATH_MAX];
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), link, sizeof (link) - 1);
        // readlink adds no terminator, hence the byte kept spare for it above.
        if (length <= 0)
            break;
        link[length] = 0;
        const auto named = juce::String::fromUTF8 (link, (int)length);
        // A relative link counts from the folder of the link itself, not from the working
        // directory.
        file = juce::File::isAbsolutePath (named) ? juce::File (named) : file.getParentDirectory().getChildFile (named);
    }
    return file;
}

bool CheckedFileWriter::isTemporaryName (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (temporarySuffix))
        return false;
    const auto stem = fileName.dropLastCharacters ((int)std::strlen (temporarySuffix));
    // Dot plus eight digits: ".song.0012ab34.vimo-partial" passes, ".song.12ab34.vimo-partial"
    // does not.
    const auto tag = stem.getLastCharacters (9);
    return tag.length() == 9 && tag[0] == '.' && tag.substring (1).containsOnly ("0123456789abcdef");
}

void CheckedFileWriter::removeStaleTemporaries (const juce::File& folder, juce::Time now)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, juce::String ("*") + temporarySuffix, juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (! isTemporaryName (file.getFileName()))
            continue;

        struct stat info
        {
        };
        const auto path = file.getFullPathName();
        // lstat does not follow links, so a link that happens to bear such a name is left alone.
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        // Widened before the multiplication to milliseconds. A modification time in the future
        // gives a negative age, which keeps the file.
        if (now.toMilliseconds() - (juce::int64)info.st_mtime * 1000 > staleTemporaryAgeMs)
            ::unlink (path.toRawUTF8());
    }
}

juce::Result CheckedFileWriter::replaceWithXml (const juce::File& target, const juce::XmlElement& xml,
                                                const juce::XmlElement::TextFormat& format) const
{
    juce::MemoryOutputStream out;
    xml.writeTo (out, format);
    return replace (target, out.getData(), out.getDataSize());
}

juce::Result CheckedFileWriter::replace (const juce::File& target, const void* data, size_t size) const
{
    const auto fail = [&target] (const juce::String& reason)
    { return juce::Result::fail ("Could not write the file " + target.getFullPathName() + ": " + reason); };

    const auto resolved = resolveLinks (target);
    const auto folder = resolved.getParentDirectory();
    if (! folder.isDirectory())
        return fail ("the folder does not exist");

    struct stat existing
    {
    };
    const bool exists = ::stat (resolved.getFullPathName().toRawUTF8(), &existing) == 0;
    if (exists && ! S_ISREG (existing.st_mode))
        return fail ("it is not a file");

    // Hidden and not ending in the document's extension, so an interrupted
    // save never shows up in the open dialog.
    juce::String temporaryPath;
    int fd = -1;
    // O_EXCL refuses a name already present, so another save's temporary is never opened; only
    // that clash draws a new tag, up to eight times.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporaryPath = folder.getChildFile (temporaryNameFor (resolved.getFileName())).getFullPathName();
        fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     exists ? (mode_t)(existing.st_mode & 0777) : (mode_t)0666);
        if (fd < 0 && errno != EEXIST)
            return fail (describeErrno (errno));
    }
    if (fd < 0)
        return fail ("no temporary name was free");

    // Callers turn errno into text before calling, so close and unlink cannot overwrite the
    // reason.
    const auto abandon = [&] (const juce::String& reason)
    {
        if (fd >= 0)
            ::close (fd);
        ::unlink (temporaryPath.toRawUTF8());
        return fail (reason);
    };

    if (exists)
    {
        // The umask must not widen or narrow what the user chose for this file.
        if (::fchmod (fd, existing.st_mode & 07777) != 0)
            return abandon (describeErrno (errno));
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            if (::fchown (fd, existing.st_uid, existing.st_gid) != 0)
            {
                // Only the owner's own saves can keep it; the contents still go in.
            }
    }

    const auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < size;)
    {
        // A short count just advances: 4096 bytes of 10000 taken leaves 5904 for the next call.
        const auto written = write (fd, bytes + done, size - done);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return abandon (describeErrno (errno));
        }
        if (written == 0 || (size_t)written > size - done)
            return abandon ("the disk took no more data");
        done += (size_t)written;
    }

    // Has to precede the rename, or a power cut could leave the target's name on contents that
    // never reached the disk.
    if (retryOnInterrupt ([fd] { return ::fsync (fd); }) != 0)
        return abandon (describeErrno (errno));

    struct stat written
    {
    };
    if (::fstat (fd, &written) != 0)
        return abandon (describeErrno (errno));
    if ((juce::uint64)written.st_size != (juce::uint64)size)
        return abandon ("the file holds " + juce::String ((juce::int64)written.st_size) + " of " +
                        juce::String ((juce::int64)size) + " bytes");

    const int closed = ::close (fd);
    // Cleared before the result is checked, so abandon does not close the number again after
    // another thread may have been given it.
    fd = -1;
    if (closed != 0)
        return abandon (describeErrno (errno));

    // Same folder means same file system, where rename replaces the target in one step.
    if (::rename (temporaryPath.toRawUTF8(), resolved.getFullPathName().toRawUTF8()) != 0)
        return abandon (describeErrno (errno));

    // The rename itself must survive a power cut too.
    const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are not reported: the new contents already stand under the target's name.
    if (folderFd >= 0)
    {
        retryOnInterrupt ([folderFd] { return ::fsync (folderFd); });
        ::close (folderFd);
    }

    removeStaleTemporaries (folder);
    return juce::Result::ok();
}

} // namespace vimo
