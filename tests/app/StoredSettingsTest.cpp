#include "app/StoredSettings.h"
#include "app/CommandTable.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
        setenv ("XDG_CONFIG_HOME", config.get().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (previous.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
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
        EXPECT_FALSE (settingsFile().exists());
    }

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    juce::PropertiesFile reread (settingsFile(), StoredSettings::getOptions());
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
    const Case cases[] = {
        {3, "ffff0000", juce::Colour (0xffff0000u)},
        {6, "#ff00ff00", juce::Colour (0xff00ff00u)},
        {7, "0", juce::Colour (0x00000000u)},
        {8, "xyz!", StoredSettings::getDefaultSwatchColour (8)},
        {9, "", StoredSettings::getDefaultSwatchColour (9)},
    };

    {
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
    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"recentFiles\" val=");

    {
        StoredSettings settings;
        EXPECT_EQ (settings.swatchColours.size(), 24);
        EXPECT_EQ (settings.swatchColours[0], juce::Colour (0xff0000ffu));
        EXPECT_EQ (settings.recentFiles.getNumFiles(), 0);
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
        manager.registerCommand (info);
        manager.getKeyMappings()->addKeyPress (0x2001, juce::KeyPress ('p', juce::ModifierKeys::commandModifier, 0));

        commandManager = &manager;
        settings.flush();
        EXPECT_TRUE (settings.getProperties()->containsKey ("keyMappings"));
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
    document.setLastDocumentOpened (file);
    EXPECT_EQ (settings.recentFiles.getFile (0), file);
    EXPECT_EQ (document.getLastDocumentOpened(), file);
}
