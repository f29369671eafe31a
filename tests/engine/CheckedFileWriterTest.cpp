/*
 * Checks that saving a document either replaces the whole file or leaves the earlier one
 * untouched. CheckedFileWriter takes the write call as a function, so tests can shorten, interrupt
 * or falsify single writes, while a small mounted file system supplies a disk that is really full.
 * The data first goes to a hidden temporary beside the target. The tests judge a save by the
 * target's content, the names left in the folder and the document's changed flag.
 */
#include "engine/CheckedFileWriter.h"
#include "engine/VimoFileFormat.h"
#include "tests/engine/DocumentTestSupport.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TemporaryFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace vimo;
using namespace vimo::test;

namespace
{
struct CheckedFileWriterTest : testing::Test
{
    void SetUp() override { deliverPendingMessages(); }
    void TearDown() override { AccessPoints::reset(); }

    TemporaryFolder folder;
};

// Large enough to pass the framework's 16 KiB output buffer several times.
void fillDocument (VimoDocument& d)
{
    for (int slot = 0; slot < numGestureSlots; ++slot)
        d.setOscPath (getGestureIdForSlot (slot), "/a/rather/long/osc/path/for/gesture/" + juce::String (slot));
    d.setOscHostname ("stage.local");
}

juce::String xmlOf (const VimoDocument& d)
{
    juce::MemoryOutputStream out;
    VimoFileFormat::createXml (d)->writeTo (out, {});
    return out.toString();
}

// Every file in the folder but the full-disk filler, hidden ones too.
juce::String namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (f.getFileName() != ".filler")
            names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString (" ");
}

juce::String temporaryNameOf (int fd)
{
    char path[4096];
    // On Linux this link names the file behind an open descriptor. readlink adds no terminating
    // zero, so the returned length bounds the string.
    const auto n = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, sizeof (path) - 1);
    return n > 0 ? juce::File (juce::String::fromUTF8 (path, (int)n)).getFileName() : juce::String();
}
} // namespace

TEST_F (CheckedFileWriterTest, shortWritesAndInterruptionsStillWriteEveryByte)
{
    int calls = 0;
    juce::String temporaryName;
    const CheckedFileWriter stuttering (
        [&] (int fd, const void* data, size_t size) -> ssize_t
        {
            // Taken during the write, since the temporary can no longer be found by its name once
            // the save has ended.
            temporaryName = temporaryNameOf (fd);
            // Calls 3, 6, 9 and so on are interrupted without writing; the others take at most 7
            // bytes.
            if (++calls % 3 == 0)
            {
                errno = EINTR;
                return -1;
            }
            return ::write (fd, data, std::min<size_t> (size, 7));
        });

    VimoDocument d;
    fillDocument (d);
    const auto target = folder.file ("show.vimo");
    ASSERT_TRUE (VimoFileFormat::save (d, target, stuttering).wasOk());
    // In 1000 calls 333 are interrupted and 667 move at most 4669 bytes, so a larger count means
    // the save went on through hundreds of interruptions.
    EXPECT_GT (calls, 1000);
    EXPECT_EQ (target.loadFileAsString(), xmlOf (d));
    EXPECT_FALSE (d.hasChangedSinceSaved());

    // The temporary was hidden, beside the target, and not a document by its name.
    EXPECT_TRUE (temporaryName.startsWith (".show.vimo.")) << temporaryName;
    EXPECT_FALSE (temporaryName.endsWith (".vimo"));
    EXPECT_TRUE (CheckedFileWriter::isTemporaryName (temporaryName));
    EXPECT_EQ (namesIn (folder.get()), "show.vimo");
}

TEST_F (CheckedFileWriterTest, failedWritesKeepThePreviousFileAndTheDocumentMarkedChanged)
{
    struct Case
    {
        const char* name;
        // total counts the bytes this case has let through; the caller owns it, so that it starts
        // at 0 for each case.
        std::function<ssize_t (int, const void*, size_t, size_t& total)> call;
    };
    const Case cases[] = {
        {"disk full after 16 KiB",
         [] (int fd, const void* data, size_t size, size_t& total) -> ssize_t
         {
             if (total >= 16384)
             {
                 errno = ENOSPC;
                 return -1;
             }
             // The write that reaches the limit is shortened to end exactly at 16384, and only the
             // following call reports the full disk: with 16000 bytes through, a request for 1000
             // writes 384.
             const auto n = ::write (fd, data, std::min<size_t> (size, 16384 - total));
             total += (size_t)n;
             return n;
         }},
        {"nothing taken", [] (int, const void*, size_t, size_t&) -> ssize_t { return 0; }},
        {"input/output error at once",
         [] (int, const void*, size_t, size_t&) -> ssize_t
         {
             errno = EIO;
             return -1;
         }},
        {"count claimed but half written",
         [] (int fd, const void* data, size_t size, size_t&) -> ssize_t
         {
             ::write (fd, data, size / 2);
             // The returned counts add up to the full length, so they give the writer no hint; the
             // loss shows only in the file itself.
             return (ssize_t)size;
         }},
    };

    const auto target = folder.file ("show.vimo");
    VimoDocument previous;
    ASSERT_TRUE (previous.saveDocument (target).wasOk());
    const auto before = target.loadFileAsString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        size_t total = 0;
        const CheckedFileWriter failing ([&] (int fd, const void* data, size_t size)
                                         { return c.call (fd, data, size, total); });
        VimoDocument d;
        fillDocument (d);
        ASSERT_TRUE (d.hasChangedSinceSaved());

        const auto result = VimoFileFormat::save (d, target, failing);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName()));
        EXPECT_TRUE (d.hasChangedSinceSaved());
        // A failed save must not have given the document the target's name.
        EXPECT_EQ (d.getDocumentTitle(), "Untitled");
        EXPECT_EQ (target.loadFileAsString(), before);
        EXPECT_EQ (namesIn (folder.get()), "show.vimo");
    }
}

// Free space comes in pages: at every step a save either writes the whole
// document or leaves the previous one as it was.
TEST_F (CheckedFileWriterTest, nearlyFullDiskNeverLosesTheDocument)
{
    SmallTmpfs disk (64);
    if (! disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.whyNotMounted() << "); the full-disk steps did not run";

    const auto target = disk.file ("show.vimo");
    VimoDocument previous;
    // The port number makes this file differ from the document saved later, so an overwrite would
    // show in the comparison with before.
    previous.setOscPortNumber (1111);
    ASSERT_TRUE (previous.saveDocument (target).wasOk());
    const auto before = target.loadFileAsString();

    VimoDocument d;
    fillDocument (d);
    // Full pages of XML, plus one for the page that is only partly filled: with 4096-byte pages,
    // 20000 bytes give 4 + 1 = 5.
    const auto pagesNeeded = (juce::int64)xmlOf (d).getNumBytesAsUTF8() / SmallTmpfs::pageSize + 1;
    ASSERT_GT (pagesNeeded, 4);

    int failures = 0;
    for (juce::int64 free = 0; free <= pagesNeeded + 1; ++free)
    {
        SCOPED_TRACE ("free pages: " + std::to_string (free));
        ASSERT_TRUE (disk.leaveFreePages (free));
        d.setChangedFlag (true);

        if (d.saveDocument (target).failed())
        {
            ++failures;
            EXPECT_TRUE (d.hasChangedSinceSaved());
            EXPECT_EQ (target.loadFileAsString(), before);
        }
        else
        {
            EXPECT_FALSE (d.hasChangedSinceSaved());
            VimoDocument loaded;
            ASSERT_TRUE (loaded.loadDocument (target).wasOk());
            EXPECT_EQ (loaded.getOscHostname(), "stage.local");
            // The file now holds the new document, so comparing it with before on a later pass
            // would fail.
            break;
        }
        EXPECT_EQ (namesIn (target.getParentDirectory()), "show.vimo");
    }
    // At least two passes must have met a full disk, or the steps were too coarse to test
    // anything. The comparison after this one also fails if no pass succeeded, because the target
    // would still hold the first document.
    EXPECT_GT (failures, 1);
    EXPECT_EQ (xmlOf (d), target.loadFileAsString());
}

TEST_F (CheckedFileWriterTest, saveKeepsTheModeAndWritesThroughLinks)
{
    const auto target = folder.file ("private.vimo");
    VimoDocument d;
    ASSERT_TRUE (d.saveDocument (target).wasOk());
    // A narrow mode, so that a save which creates its file afresh and drops the old mode is
    // noticed.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    d.setOscPortNumber (5);
    ASSERT_TRUE (d.saveDocument (target).wasOk());
    struct stat info
    {
    };
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    struct Link
    {
        const char* name;
        juce::String pointsTo;
    };
    const auto elsewhere = folder.file ("real").getChildFile ("linked.vimo");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
    // Only the folder real exists so far, so relative.vimo and dangling.vimo both lead to files
    // that the save must create. chain.vimo goes through the link of the first row, which
    // therefore has to come before it.
    const Link links[] = {
        {"absolute.vimo", target.getFullPathName()},
        {"relative.vimo", "real/linked.vimo"},
        {"chain.vimo", "absolute.vimo"},
        {"dangling.vimo", "real/new.vimo"},
    };
    int port = 10;
    for (const auto& l : links)
    {
        SCOPED_TRACE (l.name);
        const auto link = folder.file (l.name);
        ASSERT_EQ (::symlink (l.pointsTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        // The links get 11, 12, 13 and 14, so the number read back proves that this pass wrote the
        // file.
        d.setOscPortNumber (++port);
        ASSERT_TRUE (d.saveDocument (link).wasOk());
        // Replacing the link's own name would turn it into a plain file.
        EXPECT_TRUE (link.isSymbolicLink());

        VimoDocument loaded;
        ASSERT_TRUE (loaded.loadDocument (link).wasOk());
        EXPECT_EQ (loaded.getOscPortNumber(), port);
        EXPECT_EQ (CheckedFileWriter::resolveLinks (link).loadFileAsString(), link.loadFileAsString());
    }
    EXPECT_TRUE (folder.file ("real").getChildFile ("new.vimo").existsAsFile());
    // Saving through absolute.vimo and chain.vimo rewrote this file twice, and its mode must have
    // survived.
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
}

// Another instance may be saving into the same folder, so only old
// temporaries of our own naming go.
TEST_F (CheckedFileWriterTest, onlyStaleTemporariesOfOurOwnAreRemoved)
{
    const auto now = juce::Time::getCurrentTime();
    struct Leftover
    {
        const char* name;
        int ageMinutes;
        bool removed;
    };
    // Ages of 59 and 61 minutes bracket the limit. The kept 120-minute names miss the pattern: no
    // leading dot, notours in place of eight hexadecimal digits, or another form altogether.
    const Leftover leftovers[] = {
        {".show.vimo.0123abcd.vimo-partial", 61, true},  {".other.vimo.89abcdef.vimo-partial", 120, true},
        {".show.vimo.fedcba98.vimo-partial", 59, false}, {"show.vimo.0123abcd.vimo-partial", 120, false},
        {".show.vimo.notours.vimo-partial", 120, false}, {"doc_temp12345678.vimo", 120, false},
    };
    for (const auto& l : leftovers)
    {
        const auto f = folder.file (l.name);
        ASSERT_TRUE (f.replaceWithText ("partial"));
        ASSERT_TRUE (f.setLastModificationTime (now - juce::RelativeTime::minutes (l.ageMinutes)));
    }

    VimoDocument d;
    ASSERT_TRUE (d.saveDocument (folder.file ("show.vimo")).wasOk());
    for (const auto& l : leftovers)
        EXPECT_EQ (folder.file (l.name).exists(), ! l.removed) << l.name;
}

TEST_F (CheckedFileWriterTest, aFolderOrAMissingFolderIsRefused)
{
    const auto directory = folder.file ("taken.vimo");
    ASSERT_TRUE (directory.createDirectory());
    const CheckedFileWriter writer;
    EXPECT_TRUE (writer.replace (directory, "x", 1).failed());
    EXPECT_TRUE (directory.isDirectory());
    // Here the parent folder does not exist, so there is nowhere to put the temporary.
    EXPECT_TRUE (writer.replace (folder.file ("missing").getChildFile ("a.vimo"), "x", 1).failed());
}
