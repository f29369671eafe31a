/*
 * Describes the application's commands to JUCE's command manager from one constant table.
 * getAllCommands() hands out the ids, and for a given id fillCommandInfo() looks up the row,
 * copies its texts and default key, then lets isActive() and isTicked() work out the changing
 * flags from the states passed in. Those states are not kept here, so a change shows once the
 * manager asks again. The web pages and the restoring of key mappings are handled apart from the
 * table.
 */
#include "app/CommandTable.h"

#include "app/CommandIDs.h"

namespace vimo
{

// The functions below do not use it; they work on what they are passed.
juce::ApplicationCommandManager* commandManager = nullptr;

namespace
{
// commandModifier is the command key on macOS and control elsewhere.
constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int shiftCmd = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

struct CommandEntry
{
    juce::CommandID id;
    const char* name;
    const char* description;
    const char* category;
    char key; // 0: no default key
    int modifiers;
    bool registeredDisabled;
};

// The order here is the order in which ids are reported. A command without a row is neither
// reported nor described, so a new id needs one, plus a case below if its enabled or ticked state
// varies. Where a letter is used twice, as with s and z, shift tells the two commands apart.
const CommandEntry commandEntries[] = {
    {CommandIDs::about, "About VIMO", "Shows the about window.", "View", 0, 0, false},
    {CommandIDs::preferences, "Preferences...", "Shows the preferences panel.", "View", 0, 0, false},
    {CommandIDs::newDocument, "New", "Create a new VIMO file.", "File", 'n', cmd, false},
    {CommandIDs::openDocument, "Open...", "Opens a VIMO file.", "File", 'o', cmd, false},
    {CommandIDs::saveDocument, "Save", "Save the current VIMO file.", "File", 's', cmd, true},
    {CommandIDs::saveDocumentAs, "Save As...", "Save the current VIMO file to another one.", "File", 's', shiftCmd,
     true},
    {CommandIDs::showDocumentSettings, "Document Settings...", "Shows the document settings.", "View", ',', cmd, false},
    {CommandIDs::showOscPaths, "OSC Paths...", "Shows this document's OSC paths.", "View", 'p', cmd, false},
    {CommandIDs::exitApplication, "Exit", "Exit VIMO.", "File", 'q', cmd, false},
    {CommandIDs::undo, "Undo", "Undo the last operation.", "View", 'z', cmd, true},
    {CommandIDs::redo, "Redo", "Redo the last operation.", "View", 'z', shiftCmd, true},
    {CommandIDs::showWindow, "Show Window", "Shows or hides the main window.", "View", 'w', cmd, false},
    {CommandIDs::useCompactConfiguration, "Use Compact Configuration", "Shows a compact version of the configuration",
     "View", 't', cmd, false},
    {CommandIDs::showGesturesLegend, "Show Gestures Legend", "Shows or hides the legend", "View", 'l', cmd, false},
    {CommandIDs::showConfigurationPanel, "Show Configuration Panel", "Shows or hides the configuration panel", "View",
     'c', cmd, false},
    {CommandIDs::showConfigurationLegend, "Show Configuration Legend", "Shows or hides the configuration legend",
     "View", 'g', cmd, false},
    {CommandIDs::showGridLines, "Show Grid Lines", "Shows or hides the gesture grid lines", "View", 'i', cmd, false},
    {CommandIDs::showDataInput, "Show Data Input", "Shows or hides the data input.", "View", 'e', cmd, false},
    {CommandIDs::showDataOutput, "Show Data Output", "Shows or hides the data output.", "View", 'd', cmd, false},
    {CommandIDs::showBackgroundHands, "Show Background Hands", "Shows or hides the hands.", "View", 'a', cmd, false},
    {CommandIDs::showHelp, "VIMO Help", "Shows the VIMO help.", "Help", 0, 0, false},
    {CommandIDs::showQuickStart, "VIMO Quick Start", "Shows the VIMO Quick Start.", "Help", 0, 0, false},
    {CommandIDs::showReleaseNotes, "VIMO Release Notes", "Shows the VIMO release notes.", "Help", 0, 0, false},
    {CommandIDs::openTutorials, "Online Tutorials", "View tutorials.", "Help", 0, 0, false},
    {CommandIDs::visitWebsite, "Visit the VIMO Website", "Visit the VIMO Website.", "Help", 0, 0, false},
    {CommandIDs::reportIssue, "Report an Issue", "Contact us for support.", "Help", 0, 0, false},
};

// Returns null for an unknown id; otherwise a pointer into the constant table, which stays valid
// for the whole run.
const CommandEntry* findEntry (juce::CommandID id)
{
    for (const auto& entry : commandEntries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Enabled state once the command is known; ticks of the view toggles follow
// the main window, which reads as all off while it does not exist.
bool isActive (juce::CommandID id, const CommandStates& s)
{
    switch (id)
    {
        case CommandIDs::saveDocument:
            return s.documentChanged;
        case CommandIDs::undo:
            return s.canUndo;
        case CommandIDs::redo:
            return s.canRedo;
        case CommandIDs::showWindow:
            // Disabled just while the window is both on the desktop and full screen; either flag
            // alone leaves the command enabled.
            return ! (s.mainWindowOnDesktop && s.mainWindowFullScreen);
        // Save As, unlike Save, ends up here and so is enabled even when the document is
        // unchanged.
        default:
            return true;
    }
}

bool isTicked (juce::CommandID id, const CommandStates& s)
{
    if (! s.mainWindowExists)
        return false;

    switch (id)
    {
        case CommandIDs::showWindow:
            return s.mainWindowVisible;
        case CommandIDs::useCompactConfiguration:
            return s.compactConfiguration;
        case CommandIDs::showGesturesLegend:
            return s.gesturesLegendVisible;
        case CommandIDs::showConfigurationPanel:
            return s.configPanelVisible;
        case CommandIDs::showConfigurationLegend:
            return s.configLegendVisible;
        case CommandIDs::showGridLines:
            return s.gridLinesVisible;
        case CommandIDs::showDataInput:
            return s.dataInputVisible;
        case CommandIDs::showDataOutput:
            return s.dataOutputVisible;
        case CommandIDs::showBackgroundHands:
            return s.handsVisible;
        default:
            return false;
    }
}
} // namespace

void CommandTable::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& entry : commandEntries)
        commands.add (entry.id);
}

void CommandTable::fillCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info, const CommandStates& states)
{
    const auto* entry = findEntry (id);
    if (entry == nullptr)
        return;

    // setInfo() replaces the flags as a whole, so it has to run before setActive() and
    // setTicked(), which change one flag each.
    info.setInfo (entry->name, entry->description, entry->category,
                  entry->registeredDisabled ? juce::ApplicationCommandInfo::isDisabled : 0);
    // A key of 0 is skipped, or the command would get a default key press without a key.
    if (entry->key != 0)
        info.addDefaultKeypress (entry->key, juce::ModifierKeys (entry->modifiers));
    info.setActive (isActive (id, states));
    info.setTicked (isTicked (id, states));
}

// The pages are children of one site address, so moving the site takes one change. The about page
// takes both its link text and its target from visitWebsite, so the two agree with this command.
juce::URL CommandTable::getWebPage (juce::CommandID id)
{
    const juce::URL site ("https://vimo.example.com");
    switch (id)
    {
        case CommandIDs::openTutorials:
            return site.getChildURL ("vimo/tutorials");
        case CommandIDs::visitWebsite:
            return site.getChildURL ("vimo");
        case CommandIDs::reportIssue:
            return site.getChildURL ("vimo/support");
        default:
            return {};
    }
}

// The commands have to be registered with the manager first, because the reset takes the default
// keys from the registered commands. Resetting before the settings are looked at means that null
// settings or a missing entry still end with the defaults.
void CommandTable::restoreKeyMappings (juce::KeyPressMappingSet& mappings, juce::PropertiesFile* settings)
{
    mappings.resetToDefaultMappings();
    if (settings == nullptr)
        return;

    // Text that is no XML, or XML of another kind, leaves the defaults alone;
    // entries naming unknown commands or keys are dropped by the mapping set.
    if (auto xml = settings->getXmlValue ("keyMappings"); xml != nullptr && xml->hasTagName ("KEYMAPPINGS"))
        mappings.restoreFromXml (*xml);
}

} // namespace vimo
