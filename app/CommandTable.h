#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// What the commands' enabled and ticked states depend on, gathered by the
// application each time the command manager asks.
struct CommandStates
{
    bool documentChanged = false;
    bool canUndo = false;
    bool canRedo = false;

    bool mainWindowExists = false;
    bool mainWindowVisible = false;
    bool mainWindowOnDesktop = false;
    bool mainWindowFullScreen = false;

    bool compactConfiguration = false;
    bool gesturesLegendVisible = false;
    bool configPanelVisible = false;
    bool configLegendVisible = false;
    bool gridLinesVisible = false;
    bool dataInputVisible = false;
    bool dataOutputVisible = false;
    bool handsVisible = false;
};

// The one global command manager; null before the application creates it and
// after it is deleted. Message thread only.
extern juce::ApplicationCommandManager* commandManager;

// The application's 26 commands: their ids in registration order and their
// descriptions, default keys, enabled and ticked states. Message thread.
class CommandTable
{
public:
    static void getAllCommands (juce::Array<juce::CommandID>& commands);

    // Fills the info from the table; an id outside it leaves the info untouched.
    static void fillCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info, const CommandStates& states);

    // The web page of a web command, empty for other ids.
    static juce::URL getWebPage (juce::CommandID id);

    // Message thread; no lock. Resets the mappings to the default keys, then
    // applies the stored "keyMappings" element when it is a usable one.
    static void restoreKeyMappings (juce::KeyPressMappingSet& mappings, juce::PropertiesFile* settings);
};

} // namespace vimo
