#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

namespace vimo
{

// Replaces a file so that it is either the complete new contents or the old
// file untouched: every byte written (short writes and interruptions looped
// over), synced, its size checked, then renamed over the target. The
// temporary is a hidden file beside the target that no file dialog offers as
// a document; the target keeps its mode, and a symbolic link keeps pointing
// at the file it names, which is the one replaced.
class CheckedFileWriter
{
public:
    // The write call, replaceable so that tests can force short counts and errors.
    using WriteCall = std::function<ssize_t (int fd, const void* data, size_t size)>;

    // Temporaries of ours younger than this may be another instance's save in progress.
    static constexpr juce::int64 staleTemporaryAgeMs = 60 * 60 * 1000;

    explicit CheckedFileWriter (WriteCall write = {});

    // Any thread, one save of a target at a time; no lock. On failure the
    // target is untouched, no temporary stays behind and the result says why.
    juce::Result replace (const juce::File& target, const void* data, size_t size) const;
    // Any thread; no lock. The element as the framework's XML writer lays it out.
    juce::Result replaceWithXml (const juce::File& target, const juce::XmlElement& xml,
                                 const juce::XmlElement::TextFormat& format = {}) const;

    // Any thread; no lock. The file that the target names once symbolic links are followed.
    static juce::File resolveLinks (const juce::File& target);
    // Any thread; no lock. True for the names this writer gives its temporaries.
    static bool isTemporaryName (const juce::String& fileName);
    // Any thread; no lock. Removes temporaries of ours in the folder older than staleTemporaryAgeMs.
    static void removeStaleTemporaries (const juce::File& folder, juce::Time now = juce::Time::getCurrentTime());

private:
    WriteCall write;
};

} // namespace vimo
