/*
 * Checks how settings are loaded, saved and protected against damaged files, failing writes and
 * full disks. Most tests let one settings object go out of scope, which flushes it to disk, and
 * then read the file back with a plain JUCE properties file or a second settings object. The
 * fixture redirects the configuration folder through an environment variable, which must happen
 * before a default settings object is built. Command manager, stored settings and access points
 * are process-wide, so they are cleared after each test.
 */
#include "app/StoredSettings.h"
#include "app/CommandTable.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace vimo;

namespace
{
// Points the settings location at a fresh folder for the test's duration.
struct StoredSettingsTest : testing::Test
{
    void SetUp() override
    {
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        // The default settings path is looked up from this variable, so it has to change before a
        // test constructs its settings. The last argument makes setenv replace an existing value.
        setenv ("XDG_CONFIG_HOME", config.get().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (previous.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        // These globals may still hold the address of an object on a test's stack, for instance
        // after an assertion returned early. Clearing them keeps the next test from following it.
        commandManager = nullptr;
        setStoredSettings (nullptr);
        AccessPoints::reset();
    }

    juce::File settingsFile() const { return config.file ("VIMO").getChildFile ("VIMO.settings"); }

    test::TemporaryFolder config, documents;
    juce::String previous;
};
} // namespace

TEST_F (StoredSettingsTest, firstStartHasDefaultsAndCreatesTheFileWhereExpected)
{
    {
        StoredSettings settings;
        EXPECT_EQ (StoredSettings::getDefaultSettingsFile(), settingsFile());
        EXPECT_EQ (settings.getProperties()->getFile(), settingsFile());
        ASSERT_EQ (settings.swatchColours.size(), 24);
        EXPECT_EQ (settings.swatchColours[0], juce::Colour (0xff0000ffu));
        EXPECT_EQ (settings.swatchColours[12], juce::Colour (0xffffebcdu));
        EXPECT_EQ (settings.swatchColours[23], juce::Colour (0xff00ffffu));
        EXPECT_EQ (settings.recentFiles.getNumFiles(), 0);
        EXPECT_FALSE (settings.getProperties()->containsKey ("keyMappings"));
        // Construction alone writes nothing. The file appears when the block ends and the
        // destructor flushes, which is why the reading below sits outside the block.
        EXPECT_FALSE (settingsFile().exists());
    }

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    juce::PropertiesFile reread (settingsFile(), StoredSettings::getOptions());
    // The key is written even though the list is empty, and all 24 swatches are written although
    // none was changed.
    EXPECT_TRUE (reread.containsKey ("recentFiles"));
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE (reread.containsKey ("swatchColour" + juce::String (i))) << i;
}

TEST_F (StoredSettingsTest, swatchesAndRecentFilesSurviveARestart)
{
    juce::Array<juce::File> files;
    for (int i = 0; i < 11; ++i)
    {
        files.add (documents.file ("doc" + juce::String (i) + ".vimo"));
        // The files must really exist, because entries whose file is missing are dropped when
        // settings are next loaded.
        files.getReference (i).replaceWithText ("x");
    }

    {
        StoredSettings settings;
        StoredSettings::ColourSelectorWithSwatches selector (juce::ColourSelector::showColourAtTop, 4, 7, &settings);
        selector.setSwatchColour (5, juce::Colours::hotpink);
        for (const auto& f : files)
            settings.recentFiles.addFile (f);
        EXPECT_EQ (settings.recentFiles.getNumFiles(), 10); // the eleventh pushed the oldest out
    }

    StoredSettings settings;
    EXPECT_EQ (settings.swatchColours[5], juce::Colours::hotpink);
    EXPECT_EQ (settings.swatchColours[4], juce::Colour (0xffffff00u));
    ASSERT_EQ (settings.recentFiles.getNumFiles(), 10);
    // The list runs newest first and holds ten. Of files 0 to 10, number 10 is at index 0, number
    // 1 at index 9, and number 0 has been pushed out.
    EXPECT_EQ (settings.recentFiles.getFile (0), files[10]);
    EXPECT_EQ (settings.recentFiles.getFile (9), files[1]);
}

TEST_F (StoredSettingsTest, recentFilesThatNoLongerExistAreDroppedAtStart)
{
    const auto kept = documents.file ("kept.vimo"), gone = documents.file ("gone.vimo");
    kept.replaceWithText ("x");
    gone.replaceWithText ("x");
    {
        StoredSettings settings;
        settings.recentFiles.addFile (kept);
        settings.recentFiles.addFile (gone);
    }
    // Deleted between the two lifetimes: both paths were stored while their files existed, so the
    // drop has to come from loading.
    gone.deleteFile();

    StoredSettings settings;
    ASSERT_EQ (settings.recentFiles.getNumFiles(), 1);
    EXPECT_EQ (settings.recentFiles.getFile (0), kept);
}

TEST_F (StoredSettingsTest, swatchTextsParseAsHexAndDamagedOnesKeepTheirDefault)
{
    struct Case
    {
        int index;
        const char* text;
        juce::Colour expected;
    };
    // A leading hash is accepted, and "0" is a valid colour, fully transparent black. It must not
    // be mistaken for a failed parse, as with "xyz!", which falls back to the default for its
    // index.
    const Case cases[] = {
        {3, "ffff0000", juce::Colour (0xffff0000u)},
        {6, "#ff00ff00", juce::Colour (0xff00ff00u)},
        {7, "0", juce::Colour (0x00000000u)},
        {8, "xyz!", StoredSettings::getDefaultSwatchColour (8)},
        {9, "", StoredSettings::getDefaultSwatchColour (9)},
    };

    {
        // Written through JUCE's own class, whose destructor saves pending changes, so the file is
        // complete before the settings below read it.
        juce::PropertiesFile file (settingsFile(), StoredSettings::getOptions());
        for (const auto& c : cases)
            file.setValue ("swatchColour" + juce::String (c.index), c.text);
    }

    StoredSettings settings;
    for (const auto& c : cases)
        EXPECT_EQ (settings.swatchColours[c.index], c.expected) << c.text;
}

TEST_F (StoredSettingsTest, corruptSettingsFileGivesDefaultsAndIsRewritten)
{
    // No settings object has run yet to create the folder, so the test makes it before placing the
    // file.
    settingsFile().getParentDirectory().createDirectory();
    // The text stops in the middle of an attribute, so it cannot be parsed as XML.
    settingsFile().replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"recentFiles\" val=");

    {
        StoredSettings settings;
        EXPECT_EQ (settings.swatchColours.size(), 24);
        EXPECT_EQ (settings.swatchColours[0], juce::Colour (0xff0000ffu));
        EXPECT_EQ (settings.recentFiles.getNumFiles(), 0);
        // A changed value gives the destructor something to save, which replaces the broken text
        // with a valid file.
        settings.getProperties()->setValue ("firstLaunch", false);
    }

    juce::PropertiesFile reread (settingsFile(), StoredSettings::getOptions());
    EXPECT_TRUE (reread.isValidFile());
    EXPECT_TRUE (reread.containsKey ("firstLaunch"));
    EXPECT_FALSE (reread.getBoolValue ("firstLaunch", true));
}

TEST_F (StoredSettingsTest, keyMappingsAreWrittenOnlyWhileTheCommandManagerExists)
{
    {
        StoredSettings settings;
        juce::ApplicationCommandManager manager;
        juce::ApplicationCommandInfo info (0x2001);
        info.setInfo ("Open", "Opens", "File", 0);
        info.addDefaultKeypress ('o', juce::ModifierKeys::commandModifier);
        // Registration comes before the extra key press, since JUCE ignores key presses for
        // commands it does not know.
        manager.registerCommand (info);
        manager.getKeyMappings()->addKeyPress (0x2001, juce::KeyPress ('p', juce::ModifierKeys::commandModifier, 0));

        commandManager = &manager;
        settings.flush();
        EXPECT_TRUE (settings.getProperties()->containsKey ("keyMappings"));
        // Locals die in reverse order, so the manager is destroyed before the settings. Left set,
        // the pointer would dangle when the settings' destructor flushes.
        commandManager = nullptr;
    }

    // The destructor's flush runs without a command manager and must keep them.
    juce::PropertiesFile reread (settingsFile(), StoredSettings::getOptions());
    const auto mappings = reread.getXmlValue ("keyMappings");
    ASSERT_NE (mappings, nullptr);
    EXPECT_TRUE (mappings->hasTagName ("KEYMAPPINGS"));
}

TEST_F (StoredSettingsTest, swatchSelectorKeepsIndicesInBounds)
{
    StoredSettings settings;
    StoredSettings::ColourSelectorWithSwatches selector (juce::ColourSelector::showColourAtTop, 4, 7, &settings);

    EXPECT_EQ (selector.getNumSwatches(), 24);
    EXPECT_EQ (selector.getSwatchColour (-1), juce::Colours::transparentBlack);
    EXPECT_EQ (selector.getSwatchColour (24), juce::Colours::transparentBlack);

    // Writing below zero is ignored, while writing past the end appends: index 99 on 24 swatches
    // lands at index 24 and makes 25.
    selector.setSwatchColour (-1, juce::Colours::red);
    EXPECT_EQ (selector.getNumSwatches(), 24);
    selector.setSwatchColour (99, juce::Colours::red);
    EXPECT_EQ (selector.getNumSwatches(), 25);
    EXPECT_EQ (selector.getSwatchColour (24), juce::Colours::red);

    // Without any stored settings it shows none.
    StoredSettings::ColourSelectorWithSwatches orphan;
    EXPECT_EQ (orphan.getNumSwatches(), 0);
}

TEST_F (StoredSettingsTest, accessPointsAndTheDocumentReachTheStoredSettings)
{
    EXPECT_EQ (getStoredSettings(), nullptr);
    EXPECT_EQ (getGlobalProperties(), nullptr);

    StoredSettings settings;
    setStoredSettings (&settings);
    EXPECT_EQ (getStoredSettings(), &settings);
    EXPECT_EQ (getGlobalProperties(), settings.getProperties());

    const auto file = documents.file ("last.vimo");
    file.replaceWithText ("x");
    VimoDocument document;
    // The document was never handed the settings. It finds them through the global set above, so
    // that call must come first.
    document.setLastDocumentOpened (file);
    EXPECT_EQ (settings.recentFiles.getFile (0), file);
    EXPECT_EQ (document.getLastDocumentOpened(), file);
}

namespace
{
// Enough keys for the file to fill several pages.
void setManyValues (juce::PropertiesFile& props, const juce::String& tag)
{
    // The tag changes every value while the keys stay the same, so a second call with another tag
    // alters all 300 entries and tells an old save from a new one.
    for (int i = 0; i < 300; ++i)
        props.setValue ("key" + juce::String (i), tag + " with some length to it, number " + juce::String (i));
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    // A file that cannot be read gives an empty block here, not a failure.
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}
} // namespace

TEST_F (StoredSettingsTest, savesGoThroughTheCheckedWriterAndAFailureIsReportedOnce)
{
    size_t total = 0;
    bool diskFull = false;
    int writes = 0;
    // Stands in for the system's write. Each call takes at most five bytes, so the saving code
    // must carry on after short counts. With diskFull set it fails only once 4096 bytes are
    // through: after 819 full calls the total is 4095, one more makes 4100, and the next reports
    // ENOSPC. The failure thus strikes in the middle of a file.
    const CheckedFileWriter writer (
        [&] (int fd, const void* data, size_t size) -> ssize_t
        {
            ++writes;
            if (diskFull && total >= 4096)
            {
                errno = ENOSPC;
                return -1;
            }
            const auto n = ::write (fd, data, std::min<size_t> (size, 5)); // short counts throughout
            total += (size_t)n;
            return n;
        });

    StoredSettings settings (settingsFile(), writer);
    juce::StringArray reports;
    settings.onSaveFailure = [&] (const juce::String& message) { reports.add (message); };

    setManyValues (*settings.getProperties(), "first");
    ASSERT_TRUE (settings.save());
    // The 300 values alone are nearly 11,900 characters, which at five bytes a call takes over
    // 2,300 writes. A save that bypassed this writer would leave the count at zero.
    EXPECT_GT (writes, 1000);
    const auto saved = bytesOf (settingsFile());
    juce::PropertiesFile reread (settingsFile(), StoredSettings::getOptions());
    EXPECT_EQ (reread.getValue ("key299"), "first with some length to it, number 299");

    diskFull = true;
    // The count restarts so that the next save gets some bytes out before it fails, instead of
    // failing on its first call.
    total = 0;
    setManyValues (*settings.getProperties(), "second");
    EXPECT_FALSE (settings.save());
    // Another change between two failed saves must not bring a second report.
    settings.getProperties()->setValue ("more", 1);
    EXPECT_FALSE (settings.save());
    // A save that broke off partway leaves the earlier file byte for byte as it was.
    EXPECT_EQ (bytesOf (settingsFile()), saved);
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].contains (settingsFile().getFullPathName()));
    // The changes stay pending after a failure, so the later save succeeds without any value being
    // set again.
    EXPECT_TRUE (settings.getProperties()->needsToBeSaved());

    diskFull = false;
    EXPECT_TRUE (settings.save());
    EXPECT_FALSE (settings.getProperties()->needsToBeSaved());
    juce::PropertiesFile again (settingsFile(), StoredSettings::getOptions());
    EXPECT_EQ (again.getValue ("key0"), "second with some length to it, number 0");
}

TEST_F (StoredSettingsTest, aFolderInThePlaceOfTheFileIsReportedOnceAndLeftAlone)
{
    // Creates the settings path itself as a folder with a child in it, so no file can be written
    // there and an attempt to replace it would show.
    ASSERT_TRUE (settingsFile().getChildFile ("inside").createDirectory());
    // Declared outside the block because the callback refers to it and the settings' destructor
    // still tries to save.
    int reports = 0;
    {
        StoredSettings settings;
        settings.onSaveFailure = [&] (const juce::String&) { ++reports; };
        settings.getProperties()->setValue ("firstLaunch", false);
        EXPECT_FALSE (settings.save());
    }
    EXPECT_EQ (reports, 1); // the destructor's flush failed too, silently
    EXPECT_TRUE (settingsFile().getChildFile ("inside").isDirectory());
}

TEST_F (StoredSettingsTest, changesAreSavedByOurOwnWriterAfterTheDelay)
{
    // A negative delay turns off JUCE's own timed saving, which would write the file without going
    // through the checked writer.
    EXPECT_LT (StoredSettings::getOptions().millisecondsBeforeSaving, 0);

    int writes = 0;
    const CheckedFileWriter counting (
        [&] (int fd, const void* data, size_t size)
        {
            ++writes;
            return ::write (fd, data, size);
        });
    StoredSettings settings (settingsFile(), counting, 1);
    settings.getProperties()->setValue ("limitBackgroundFPS", true);
    // Nothing here calls save, so a write can only come from the delayed one, which needs the
    // message loop to run. The wait ends at the first write or at the limit.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return writes > 0; }, 5000));

    juce::PropertiesFile reread (settingsFile(), StoredSettings::getOptions());
    EXPECT_TRUE (reread.getBoolValue ("limitBackgroundFPS", false));
}

TEST_F (StoredSettingsTest, nearlyFullDiskNeverLosesTheSettings)
{
    test::SmallTmpfs disk (64);
    if (! disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.whyNotMounted() << "); the full-disk steps did not run";

    const auto file = disk.file ("VIMO.settings");
    StoredSettings settings (file);
    settings.getProperties()->setValue ("firstLaunch", false);
    ASSERT_TRUE (settings.save());
    // The small first save is the state that every failed attempt below must preserve.
    const auto before = bytesOf (file);

    setManyValues (*settings.getProperties(), "stepped");
    int failures = 0;
    bool saved = false;
    // Space grows by one page per attempt until a save fits. The entries come to at least 21,000
    // bytes, or six pages of 4096, so the first attempts must fail and twelve pages leave some
    // room. The values are set once before the loop, and each retry relies on them still being
    // pending.
    for (juce::int64 free = 0; free <= 12 && ! saved; ++free)
    {
        SCOPED_TRACE ("free pages: " + std::to_string (free));
        ASSERT_TRUE (disk.leaveFreePages (free));
        saved = settings.save();
        if (! saved)
        {
            ++failures;
            EXPECT_EQ (bytesOf (file), before);
        }
    }
    ASSERT_TRUE (saved);
    // More than one failure shows that the disk ran out at different points of the save, not only
    // when it had no space at all.
    EXPECT_GT (failures, 1);
    juce::PropertiesFile reread (file, StoredSettings::getOptions());
    EXPECT_EQ (reread.getValue ("key299"), "stepped with some length to it, number 299");
}

// Files the framework's reader would crash on, hang on or take minutes over
// are kept aside whole; VIMO starts with defaults and saves a new file.
TEST_F (StoredSettingsTest, unreadableFilesAreKeptAsideAndNeverOverwritten)
{
    // Builds a key mappings value with the given number of elements nested inside each other: all
    // opening tags first, then all closing ones.
    const auto deep = [] (const juce::String& open, const juce::String& close, int times)
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"keyMappings\">";
        for (int i = 0; i < times; ++i)
            out << open;
        for (int i = 0; i < times; ++i)
            out << close;
        out << "</VALUE></PROPERTIES>";
        return out.getMemoryBlock();
    };
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    juce::MemoryBlock oversized;
    {
        // The stream trims the block to the bytes written when it is destroyed, so it has its own
        // scope and the block is used only afterwards.
        juce::MemoryOutputStream out (oversized, false);
        out << "<?xml version=\"1.0\"?><PROPERTIES>";
        // Stops at the first entry that passes the limit, so the file is only slightly larger than
        // allowed.
        while (out.getPosition() <= StoredSettings::maxFileBytes)
            out << "<VALUE name=\"k\" val=\"0123456789012345678901234567890123456789\"/>";
        out << "</PROPERTIES>";
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // Each entry has a different reason to be refused. In the one that is not UTF-8, byte e9
    // announces a three-byte character but a quote follows it.
    const Case cases[] = {
        {"deeply nested", deep ("<a>", "</a>", 200000)},
        {"larger than the cap", oversized},
        {"not UTF-8",
         text ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"recentFiles\" val=\"caf\xe9\"/></PROPERTIES>")},
        {"document type", text ("<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY e \"x\">]><PROPERTIES/>")},
        {"processing instruction before text", text ("<PROPERTIES><VALUE name=\"x\"><?p?>t</VALUE></PROPERTIES>")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Removes the copy left by the previous case, so the comparison below can only see the one
        // made for this case.
        StoredSettings::getSetAsideFile (settingsFile()).deleteFile();
        {
            StoredSettings settings;
            EXPECT_EQ (settings.swatchColours[0], juce::Colour (0xff0000ffu));
            EXPECT_FALSE (settings.getProperties()->containsKey ("keyMappings"));
            // Makes the destructor write a new file at the original path, next to the copy that
            // was set aside.
            settings.getProperties()->setValue ("firstLaunch", false);
        }
        // The copy has to match to the last byte, so nothing of the user's file is lost.
        EXPECT_EQ (bytesOf (StoredSettings::getSetAsideFile (settingsFile())), c.bytes);
        juce::PropertiesFile reread (settingsFile(), StoredSettings::getOptions());
        EXPECT_FALSE (reread.getBoolValue ("firstLaunch", true));
    }
}

// An escaped value is one attribute to the file's parser but is parsed
// again as XML when used: it goes, the rest of the file stays.
TEST_F (StoredSettingsTest, aValueTooDeepToParseAgainTakesItsDefault)
{
    // Written by hand: the framework's own save would parse the value and overflow.
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"keyMappings\" val=\"";
    // Each escaped piece decodes to an opening tag, so the value becomes 100,000 nested elements
    // that are never closed, while the file itself stays shallow.
    for (int i = 0; i < 100000; ++i)
        out << "&lt;a&gt;";
    // This value also contains angle brackets and must survive, so brackets alone are no reason to
    // drop a value.
    out << "\"/><VALUE name=\"recentFiles\" val=\"with &lt;angle&gt; brackets\"/>"
        << "<VALUE name=\"firstLaunch\" val=\"0\"/></PROPERTIES>";
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithData (out.getData(), out.getDataSize()));

    StoredSettings settings;
    EXPECT_FALSE (settings.getProperties()->containsKey ("keyMappings"));
    EXPECT_FALSE (settings.getProperties()->getBoolValue ("firstLaunch", true));
    EXPECT_EQ (settings.getProperties()->getValue ("recentFiles"), "with <angle> brackets");
    // The original is kept aside even though only one of its values was dropped.
    EXPECT_TRUE (StoredSettings::getSetAsideFile (settingsFile()).existsAsFile());
}
