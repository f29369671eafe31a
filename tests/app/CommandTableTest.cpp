/*
 * Pins the command table to a hand-written list: order, names, categories, default keys, and the
 * enabled and ticked flags under different application states. Each row holds the expected values,
 * infoFor asks the table for the real ones, and the tests walk the rows to compare them. A second
 * group registers the same commands with a JUCE command manager and checks how stored key mappings
 * are restored on top of the defaults. Adding, removing or reordering a command therefore means
 * changing the rows as well.
 */
#include "app/CommandTable.h"
#include "app/CommandIDs.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimo;

constexpr int cmd = juce::ModifierKeys::commandModifier;
// Save and Save As, like Undo and Redo, share a letter, so only shift tells them apart.
constexpr int shiftCmd = cmd | juce::ModifierKeys::shiftModifier;

// Active / ticked under three situations: nothing changed and no main window;
// everything on with a visible windowed main window; the same in full screen.
struct CommandRow
{
    juce::CommandID id;
    const char* name;
    const char* category;
    // Zero means the command must have no default key at all.
    char key;
    int modifiers;
    bool activeQuiet, tickedQuiet;
    bool activeBusy, tickedBusy;
    bool activeFullScreen;
};

// The row order is part of the expectation, as the first test compares by index. Save, Undo and
// Redo are the rows disabled in the quiet state, and Show Window is the one disabled in full
// screen.
const CommandRow rows[] = {
    {CommandIDs::about, "About VIMO", "View", 0, 0, true, false, true, false, true},
    {CommandIDs::preferences, "Preferences...", "View", 0, 0, true, false, true, false, true},
    {CommandIDs::newDocument, "New", "File", 'n', cmd, true, false, true, false, true},
    {CommandIDs::openDocument, "Open...", "File", 'o', cmd, true, false, true, false, true},
    {CommandIDs::saveDocument, "Save", "File", 's', cmd, false, false, true, false, true},
    {CommandIDs::saveDocumentAs, "Save As...", "File", 's', shiftCmd, true, false, true, false, true},
    {CommandIDs::showDocumentSettings, "Document Settings...", "View", ',', cmd, true, false, true, false, true},
    {CommandIDs::showOscPaths, "OSC Paths...", "View", 'p', cmd, true, false, true, false, true},
    {CommandIDs::exitApplication, "Exit", "File", 'q', cmd, true, false, true, false, true},
    {CommandIDs::undo, "Undo", "View", 'z', cmd, false, false, true, false, true},
    {CommandIDs::redo, "Redo", "View", 'z', shiftCmd, false, false, true, false, true},
    {CommandIDs::showWindow, "Show Window", "View", 'w', cmd, true, false, true, true, false},
    {CommandIDs::useCompactConfiguration, "Use Compact Configuration", "View", 't', cmd, true, false, true, true, true},
    {CommandIDs::showGesturesLegend, "Show Gestures Legend", "View", 'l', cmd, true, false, true, true, true},
    {CommandIDs::showConfigurationPanel, "Show Configuration Panel", "View", 'c', cmd, true, false, true, true, true},
    {CommandIDs::showConfigurationLegend, "Show Configuration Legend", "View", 'g', cmd, true, false, true, true, true},
    {CommandIDs::showGridLines, "Show Grid Lines", "View", 'i', cmd, true, false, true, true, true},
    {CommandIDs::showDataInput, "Show Data Input", "View", 'e', cmd, true, false, true, true, true},
    {CommandIDs::showDataOutput, "Show Data Output", "View", 'd', cmd, true, false, true, true, true},
    {CommandIDs::showBackgroundHands, "Show Background Hands", "View", 'a', cmd, true, false, true, true, true},
    {CommandIDs::showHelp, "VIMO Help", "Help", 0, 0, true, false, true, false, true},
    {CommandIDs::showQuickStart, "VIMO Quick Start", "Help", 0, 0, true, false, true, false, true},
    {CommandIDs::showReleaseNotes, "VIMO Release Notes", "Help", 0, 0, true, false, true, false, true},
    {CommandIDs::openTutorials, "Online Tutorials", "Help", 0, 0, true, false, true, false, true},
    {CommandIDs::visitWebsite, "Visit the VIMO Website", "Help", 0, 0, true, false, true, false, true},
    {CommandIDs::reportIssue, "Report an Issue", "Help", 0, 0, true, false, true, false, true},
};

// Switches on the states behind the busy columns but does not set full screen, so a test can add
// that single flag to a copy.
CommandStates busyStates()
{
    CommandStates s;
    s.documentChanged = s.canUndo = s.canRedo = true;
    s.mainWindowExists = s.mainWindowVisible = s.mainWindowOnDesktop = true;
    s.compactConfiguration = s.gesturesLegendVisible = s.configPanelVisible = s.configLegendVisible = true;
    s.gridLinesVisible = s.dataInputVisible = s.dataOutputVisible = s.handsVisible = true;
    return s;
}

juce::ApplicationCommandInfo infoFor (juce::CommandID id, const CommandStates& states)
{
    juce::ApplicationCommandInfo info (id);
    CommandTable::fillCommandInfo (id, info, states);
    return info;
}

TEST (CommandTable, theTwentySixCommandsInRegistrationOrder)
{
    juce::Array<juce::CommandID> ids;
    CommandTable::getAllCommands (ids);
    // Has to stop the test on a mismatch, since the loop below indexes rows by the size of ids and
    // could run past the end.
    ASSERT_EQ (ids.size(), (int)std::size (rows));
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], rows[i].id) << i;
}

TEST (CommandTable, namesKeysEnabledAndTickedStates)
{
    auto fullScreen = busyStates();
    fullScreen.mainWindowFullScreen = true;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto quiet = infoFor (row.id, CommandStates{});
        EXPECT_EQ (quiet.shortName, row.name);
        EXPECT_EQ (quiet.categoryName, row.category);
        if (row.key != 0)
        {
            ASSERT_EQ (quiet.defaultKeypresses.size(), 1);
            EXPECT_EQ (quiet.defaultKeypresses[0], juce::KeyPress (row.key, juce::ModifierKeys (row.modifiers), 0));
        }
        else
        {
            EXPECT_TRUE (quiet.defaultKeypresses.isEmpty());
        }
        // JUCE stores the disabled state, so the active column is compared with that bit being
        // clear: active true expects the masked value to be 0.
        EXPECT_EQ ((quiet.flags & juce::ApplicationCommandInfo::isDisabled) == 0, row.activeQuiet);
        EXPECT_EQ ((quiet.flags & juce::ApplicationCommandInfo::isTicked) != 0, row.tickedQuiet);

        const auto busy = infoFor (row.id, busyStates());
        EXPECT_EQ ((busy.flags & juce::ApplicationCommandInfo::isDisabled) == 0, row.activeBusy);
        EXPECT_EQ ((busy.flags & juce::ApplicationCommandInfo::isTicked) != 0, row.tickedBusy);

        const auto full = infoFor (row.id, fullScreen);
        EXPECT_EQ ((full.flags & juce::ApplicationCommandInfo::isDisabled) == 0, row.activeFullScreen);
    }
}

TEST (CommandTable, unknownIdLeavesTheInfoUntouched)
{
    // With a fresh info, an empty name and zero flags show that nothing was written. Busy states
    // are passed so that a stray tick would show up.
    auto info = infoFor (0x60001, busyStates());
    EXPECT_TRUE (info.shortName.isEmpty());
    EXPECT_EQ (info.flags, 0);
}

// A target that only describes the commands, so the key mappings can be built.
class DescribingTarget : public juce::ApplicationCommandTarget
{
public:
    ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& c) override { CommandTable::getAllCommands (c); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // Default states are enough, because the mappings use the default keypresses and not the
        // flags.
        CommandTable::fillCommandInfo (id, info, {});
    }
    bool perform (const InvocationInfo&) override { return false; }
};

// Gives each test a manager with the default keys registered and a folder for its settings file.
// The manager is declared after the target it was given, so it is destroyed first.
class KeyMappingRestore : public ::testing::Test
{
protected:
    void SetUp() override { manager.registerAllCommandsForTarget (&target); }

    std::unique_ptr<juce::PropertiesFile> makeSettings()
    {
        juce::PropertiesFile::Options options;
        return std::make_unique<juce::PropertiesFile> (folder.file ("VIMO.settings"), options);
    }

    juce::KeyPressMappingSet& keys() { return *manager.getKeyMappings(); }
    // A text character of 0 matches any in JUCE's comparison, so only the key code and modifiers
    // count.
    juce::KeyPress ctrl (char c) { return juce::KeyPress (c, juce::ModifierKeys::commandModifier, 0); }

    vimo::test::TemporaryFolder folder;
    DescribingTarget target;
    juce::ApplicationCommandManager manager;
};

TEST_F (KeyMappingRestore, storedDifferencesReplaceTheDefaults)
{
    keys().removeKeyPress (ctrl ('n'));
    keys().addKeyPress (CommandIDs::newDocument, ctrl ('m'));
    auto settings = makeSettings();
    // Passing true saves only what differs from the defaults: here the lost N and the gained M.
    settings->setValue ("keyMappings", keys().createXml (true).get());

    // Another session's leftovers must not survive the reset to defaults.
    keys().addKeyPress (CommandIDs::about, ctrl ('b'));
    CommandTable::restoreKeyMappings (keys(), settings.get());

    EXPECT_EQ (keys().findCommandForKeyPress (ctrl ('m')), CommandIDs::newDocument);
    EXPECT_EQ (keys().findCommandForKeyPress (ctrl ('n')), 0);
    EXPECT_EQ (keys().findCommandForKeyPress (ctrl ('b')), 0);
    EXPECT_EQ (keys().findCommandForKeyPress (ctrl ('o')), CommandIDs::openDocument);
}

TEST_F (KeyMappingRestore, garbageOrMissingValueKeepsTheDefaults)
{
    // In turn: no value, text that is not XML, a wrong root element, and a right root whose
    // entries have a malformed id, an unregistered id and an empty key.
    const char* values[] = {
        nullptr,
        "not xml at all <<<",
        "<OTHER basedOnDefaults=\"0\"/>",
        "<KEYMAPPINGS><MAPPING commandId=\"zz\" key=\"ctrl + K\"/>"
        "<MAPPING commandId=\"60001\" key=\"ctrl + K\"/><MAPPING commandId=\"20001\" key=\"\"/></KEYMAPPINGS>",
    };
    for (const auto* value : values)
    {
        SCOPED_TRACE (value != nullptr ? value : "(missing)");
        auto settings = makeSettings();
        // The previous round's object saved to this same path when it was destroyed, so its value
        // must go or the next case would inherit it.
        settings->clear();
        if (value != nullptr)
            settings->setValue ("keyMappings", value);
        // Emptied first, so finding N and Q afterwards proves the restore put the defaults back.
        keys().clearAllKeyPresses();

        CommandTable::restoreKeyMappings (keys(), settings.get());

        EXPECT_EQ (keys().findCommandForKeyPress (ctrl ('n')), CommandIDs::newDocument);
        EXPECT_EQ (keys().findCommandForKeyPress (ctrl ('q')), CommandIDs::exitApplication);
        // Two of the bad entries ask for K, so it must stay unbound.
        EXPECT_EQ (keys().findCommandForKeyPress (ctrl ('k')), 0);
    }
}

} // namespace
