/*
 * Builds, connects and tears down the parts of the running program, and turns commands and
 * messages into calls on the current document and windows. initialise() makes the shared objects
 * in a fixed order and publishes them through AccessPoints; shutdown() flushes the settings, stops
 * the gesture flow and only then frees what it fed. Work that comes from other threads or must
 * wait its turn is posted as an ApplicationMessage and done in handleMessage(). A document from
 * disk is loaded completely before setDocument() swaps it in and moves the listeners over.
 * documentChanged() then copies its values to the settings pages, the main window and the tracking
 * handler.
 */
#include "app/VimoApplication.h"

#include "app/AboutComponent.h"
#include "app/CommandIDs.h"
#include "app/HelpBrowserComponent.h"
#include "app/MainWindow.h"
#include "app/OscPathsComponent.h"
#include "app/PreferencesComponent.h"
#include "app/QuickStartComponent.h"
#include "app/QuitSignals.h"
#include "app/SettingsComponent.h"
#include "app/StoredSettings.h"
#include "app/VimoDialog.h"
#include "app/WebLink.h"
#include "engine/ChordPlexOutputPort.h"
#include "engine/JuceMidiDeviceSystem.h"
#include "engine/LeapHandler.h"
#include "engine/MidiOutputPort.h"
#include "engine/OscOutputPort.h"
#include "engine/VimoDocument.h"
#include "platform/crash/CrashHandler.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <iostream>
#include <optional>

namespace vimo
{

namespace
{
// Work moved onto the message thread. The payload is owned by the message
// until it is handled, so one never handled frees it too.
class ApplicationMessage : public juce::Message
{
public:
    enum Type
    {
        refreshTitle = 0,
        installDocument = 1,
        midiDevicesChanged = 2,
        swipe = 3
    };

    explicit ApplicationMessage (Type t) : type (t) {}

    const Type type;
    // Set for installDocument only. It is mutable because messages are delivered as const, yet
    // handling this one moves the document out.
    mutable std::unique_ptr<VimoDocument> document;
    mutable std::unique_ptr<juce::StringArray> deviceNames;
    int direction = 0;
};

// These are the directions the swipe message is compared with; any other value, including the
// message's initial 0, does nothing.
constexpr int swipeLeft = 0x30;
constexpr int swipeRight = 0x40;

const char* const crashServiceIdentifier = "org.vimo.VIMO";

// The document named on a command line, if any. Only an absolute path is
// taken, since what a relative one means depends on how the program was
// started; one that is ignored is said to be.
std::optional<juce::File> commandLineDocument (const juce::String& commandLine)
{
    // The whole command line is taken as one path, so spaces inside it need no quotes. Trimming
    // comes first, since quotes are only removed at the very ends.
    const auto path = commandLine.trim().unquoted();
    if (path.isEmpty())
        return std::nullopt;
    // On Linux and macOS JUCE also counts a path that starts with ~ as absolute.
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);
    std::cerr << "VIMO: not opening " << path.quoted() << ": a document on the command line needs an absolute path"
              << std::endl;
    return std::nullopt;
}

// The framework's own failure box, for the failures it would misreport.
void showOpenFailure (const juce::File& file, const juce::String& reason)
{
    // FLNM is replaced after the translation, so a translated text has to keep that token.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Failed to open file..."),
                                            TRANS ("There was an error while trying to load the file: FLNM")
                                                    .replace ("FLNM", "\n" + file.getFullPathName()) +
                                                "\n\n" + reason);
}

// The present width is used as a limit, so this must run after the dialog has got its size.
void makeResizable (VimoDialog& dialog)
{
    dialog.setResizableWithLimits (dialog.getWidth(), 400);
}

void showInFront (juce::Component& window)
{
    // A component that is not showing cannot take the keyboard focus, so it is made visible first.
    window.setVisible (true);
    window.toFront (true);
    window.grabKeyboardFocus();
}

// True means the caller may go on and replace or drop the document: there is none, it has no
// changes, it was saved, or the user chose to discard it. Cancelling and a failed save both give
// false.
bool askToSave (VimoDocument* document)
{
    return document == nullptr || document->saveIfNeededAndUserAgrees() == juce::FileBasedDocument::savedOk;
}

// Keeps the main window's windowed state while it is in full screen.
class VimoFullScreenListener : public FullScreenListener
{
public:
    void willEnterFullScreen() override
    {
        auto* app = VimoApplication::getApp();
        auto* settings = getGlobalProperties();
        // Taken before the switch, because afterwards the state would describe the full-screen
        // window. didExitFullScreen() removes the value, so it is stored only while full screen
        // lasts.
        if (app != nullptr && settings != nullptr)
            if (auto* window = app->getMainWindow())
                settings->setValue ("mainWindowLastNonFullscreenState", window->getWindowStateAsString());
    }

    void didEnterFullScreen() override { AccessPoints::refreshCommandStatus(); }
    void willExitFullScreen() override {}

    void didExitFullScreen() override
    {
        if (auto* settings = getGlobalProperties())
            settings->removeValue ("mainWindowLastNonFullscreenState");
        AccessPoints::refreshCommandStatus();
    }
};
} // namespace

VimoApplication::VimoApplication()
{
    AccessPoints::setGestureQueue (&gestureQueue);
    // The process-activity call has no counterpart here; nothing to begin.
    fullScreenListener = std::make_unique<VimoFullScreenListener>();
    // The notifier gets a plain pointer, so the destructor withdraws it before it frees the
    // listener.
    fullScreenNotifications.setListener (fullScreenListener.get());
}

VimoApplication::~VimoApplication()
{
    fullScreenNotifications.setListener (nullptr);
    fullScreenListener.reset();

    // shutdown() does not free these dialogs, so they end here, while the settings and the
    // look-and-feel still exist. After a normal shutdown the document is already gone, so their
    // destructors must not count on one.
    releaseNotesWindow.reset();
    helpWindow.reset();
    quickStartWindow.reset();
    oscPathsWindow.reset();
    documentSettingsWindow.reset();
    preferencesWindow.reset();
    aboutWindow.reset();

    // Whatever shutdown did not get to (an initialise that never ran fully).
    mainWindowPointer = nullptr;
    mainWindow.reset();
    // Null after a normal shutdown. The pointer is withdrawn before the delete so that
    // AccessPoints does not hand out a dying document.
    if (auto* document = AccessPoints::getDocument())
    {
        AccessPoints::setDocument (nullptr);
        delete document;
    }
    AccessPoints::setLeapHandler (nullptr);
    leapHandler.reset();

    // The default points at a member of this object, so it must be reset before that member goes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // The global pointer is cleared first, although the settings flush once more in their
    // destructor: that flush uses the object's own members and does not need the pointer.
    vimo::setStoredSettings (nullptr);
    storedSettings.reset();
    AccessPoints::reset();
}

VimoApplication* VimoApplication::getApp() noexcept
{
    // Null when no application object exists or when it is of another class.
    return dynamic_cast<VimoApplication*> (juce::JUCEApplicationBase::getInstance());
}

juce::String VimoApplication::getHelpPageUrl()
{
    return helpPageLocation;
}
juce::String VimoApplication::getReleaseNotesPageUrl()
{
    return releaseNotesPageLocation;
}

void VimoApplication::initialise (const juce::String& commandLine)
{
    // Logout, `kill` and service managers quit as the keyboard break does: no
    // question, the settings flushed by shutdown. Handled once the loop runs.
    quitSignals = std::make_unique<QuitSignals> ([this] { quitApplication(); });

    // 1. The crash handler writes into the settings folder.
    const auto settingsFolder = StoredSettings::getDefaultSettingsFile().getParentDirectory();
    // On a first start nothing has been saved yet, so the folder may not exist.
    settingsFolder.createDirectory();
    startCrashReporting (crashServiceIdentifier, settingsFolder.getFullPathName().toStdString());

    // 2. Frames may arrive from here on.
    leapHandler = std::make_unique<LeapHandler> (&gestureQueue);
    AccessPoints::setLeapHandler (leapHandler.get());

    // 3.
    storedSettings = std::make_unique<StoredSettings>();
    // From here getGlobalProperties() returns the properties. Step 14 uses its result without a
    // null test, so this step cannot move below it.
    vimo::setStoredSettings (storedSettings.get());

    // 4.
    auto* document = new VimoDocument();
    // AccessPoints holds a plain pointer; the document is deleted by this class, in setDocument(),
    // shutdown() or the destructor. The listener added next is attached to this first document
    // only, and later ones receive it through takeOverListeners().
    AccessPoints::setDocument (document);
    document->addDocumentListener (this);

    // 5.
    ownedCommandManager = std::make_unique<juce::ApplicationCommandManager>();
    commandManager = ownedCommandManager.get();
    commandManager->addListener (this);
    // This calls back into getAllCommands() and getCommandInfo() at once, before a main window
    // exists; gatherCommandStates() then leaves the window fields at their defaults. Step 10 needs
    // the commands registered before it restores their keys.
    commandManager->registerAllCommandsForTarget (this);
    AccessPoints::setCommandStatusHook (
        []
        {
            if (commandManager != nullptr)
                commandManager->commandStatusChanged();
        });
    // The hook posts from the gesture thread; posting takes a weak reference
    // whose shared part the framework makes lazily without a lock, so make it
    // here, on the message thread, before the hook can run.
    const juce::WeakReference<juce::MessageListener> postingTarget (static_cast<juce::MessageListener*> (this));
    AccessPoints::setSwipeHook (
        [this] (int direction)
        {
            // postMessage() takes ownership of the message, so it is not deleted here.
            auto* message = new ApplicationMessage (ApplicationMessage::swipe);
            message->direction = direction;
            postMessage (message);
        });
    // Set before the windows are built, so that they are laid out and drawn with it from the
    // start.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // 6. Asked once so that the device lists exist; the answers are not needed.
    // Without a MIDI system asking would only print the library's error.
    if (JuceMidiDeviceSystem::isMidiAvailable())
        juce::ignoreUnused (juce::MidiInput::getAvailableDevices(), juce::MidiOutput::getAvailableDevices());

    // 7.
    midiOutputPort = std::make_unique<MidiOutputPort> ("VIMO");
    midiOutputPort->setMidiPortListener (this);
    AccessPoints::setMidiOutputPort (midiOutputPort.get());
    oscOutputPort = std::make_unique<OscOutputPort>();
    // The port reports from the sending threads; the box belongs on the message thread.
    oscOutputPort->setAlertHandler (
        [] (const juce::String& title, const juce::String& text)
        {
            juce::MessageManager::callAsync (
                [title, text]
                { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text); });
        });
    AccessPoints::setOscOutputPort (oscOutputPort.get());
    // The stack's thread may tell of a learn before the window exists: then nothing shows it.
    AccessPoints::setChordPlexLearnHook (
        [this] (GestureId id, bool learning)
        {
            if (auto* window = getMainWindow())
                window->setChordPlexIndicator (id, learning);
        });
    // Made after its hook is set, so that even its first report has somewhere to go.
    chordPlexOutputPort = std::make_unique<ChordPlexOutputPort>();
    AccessPoints::setChordPlexOutputPort (chordPlexOutputPort.get());

    // 8.
    mainWindow = std::make_unique<MainWindow> (gestureQueue);
    mainWindowPointer = mainWindow.get();

    // 9.
    gestureQueue.addProcessor (midiOutputPort.get());
    gestureQueue.addProcessor (oscOutputPort.get());
    gestureQueue.addProcessor (chordPlexOutputPort.get());

    // 10.
    CommandTable::restoreKeyMappings (*commandManager->getKeyMappings(), getGlobalProperties());
    // The window now refers to the command manager's key mappings, so it has to be destroyed
    // before the command manager.
    mainWindow->addKeyListener (commandManager->getKeyMappings());

    // 11.
    createAuxiliaryWindows();

    // 12.
    midiOutputPort->start();
    // Delivery starts only now, when the ports are attached and the windows exist.
    gestureHandler.start();

    // 13.
    leapHandler->addControllerStateListener (mainWindow.get());
    // The document was made before the windows, so its listeners are told of it now;
    // documentChanged() then fills the settings pages and sets the tracking ranges.
    document->postChangeMessage();

    // 14.
    auto* settings = getGlobalProperties();
    // A document named on the command line wins over the last file. openFile() only queues what it
    // loaded, so the empty document from step 4 stays current until the message loop runs.
    if (const auto given = commandLineDocument (commandLine))
        openFile (*given);
    else if (settings->getBoolValue ("openLastFileAtStartup", false) && storedSettings->recentFiles.getNumFiles() > 0)
        openFile (storedSettings->recentFiles.getFile (0));

    // 15.
    if (! settings->getBoolValue ("restoreWindowVisibility", false))
        showInFront (*mainWindow);
    // A missing value counts as a first launch. The quick start comes after the main window so
    // that it ends up in front of it.
    if (settings->getBoolValue ("firstLaunch", true))
        showInFront (*quickStartWindow);
    settings->setValue ("firstLaunch", false);
}

void VimoApplication::createAuxiliaryWindows()
{
    // The dialogs get the main window as their parent, so this can only run once that window has
    // been made.
    auto* parent = mainWindow.get();
    auto make = [parent] (juce::Component* page, const char* title, int width, int height)
    {
        auto dialog = std::make_unique<VimoDialog> (
            page, parent, width, height, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
        dialog->setName (title);
        return dialog;
    };

    aboutWindow = make (new AboutComponent(), "About VIMO", 0, 0);

    auto* preferences = new PreferencesComponent();
    preferencesWindow = make (preferences, "Preferences", 0, 0);
    preferences->loadSettings();

    // The page starts without document values. documentChanged() finds it again through getPage()
    // and a cast, and fills it.
    documentSettingsWindow = make (new SettingsComponent(), "Document Settings", 0, 0);

    oscPathsWindow = make (new OscPathsComponent(), "OSC Paths", 0, 0);
    makeResizable (*oscPathsWindow);

    helpWindow = make (new HelpBrowserComponent (getHelpPageUrl()), "VIMO Help", 720, 710);
    makeResizable (*helpWindow);

    quickStartWindow = make (new QuickStartComponent(), "VIMO Quick Start", 0, 0);

    releaseNotesWindow = make (new HelpBrowserComponent (getReleaseNotesPageUrl()), "VIMO Release Notes", 580, 600);
    makeResizable (*releaseNotesWindow);
}

void VimoApplication::shutdown()
{
    // A modal box or file dialog still open would otherwise outlive the
    // objects it works on.
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
    if (documentSettingsWindow != nullptr)
        if (auto* page = dynamic_cast<SettingsComponent*> (documentSettingsWindow->getPage()))
            page->dismissFileChooser();

    // This flush has to come while the command manager exists, because only then are the key
    // mappings stored.
    if (storedSettings != nullptr)
        storedSettings->flush();
    if (commandManager != nullptr)
        commandManager->removeListener (this);
    // The tracking handler outlives the main window below, so it must forget the window as a
    // listener now.
    if (leapHandler != nullptr && mainWindow != nullptr)
        leapHandler->removeControllerStateListener (mainWindow.get());

    // From here no gesture is pushed, and none is delivered once the handler
    // has stopped, so the ports can go.
    gestureQueue.disable();
    if (leapHandler != nullptr)
        leapHandler->stop();
    gestureHandler.stop();
    // The hook captures this object. It is emptied after the gesture sources have stopped and
    // before the object goes.
    AccessPoints::setSwipeHook ({});

    if (midiOutputPort != nullptr)
    {
        // The order is stop, withdraw, free: the port must be idle, and AccessPoints must no
        // longer give it out, before it is destroyed. The other two ports are withdrawn before
        // they are freed in the same way.
        midiOutputPort->stop();
        AccessPoints::setMidiOutputPort (nullptr);
        midiOutputPort.reset();
    }
    AccessPoints::setChordPlexOutputPort (nullptr);
    chordPlexOutputPort.reset();
    // Emptied after the port that triggers it has gone, and before the window it reaches is
    // destroyed.
    AccessPoints::setChordPlexLearnHook ({});
    AccessPoints::setOscOutputPort (nullptr);
    oscOutputPort.reset();

    // Cleared first, so that the plain pointer never names a window that is partly destroyed.
    mainWindowPointer = nullptr;
    mainWindow.reset();

    // The document is kept until the ports and the main window are gone, so they can still read it
    // while they are taken down.
    if (auto* document = AccessPoints::getDocument())
    {
        AccessPoints::setDocument (nullptr);
        delete document;
    }

    AccessPoints::setLeapHandler (nullptr);
    leapHandler.reset();

    // Each step closes a way to the next: first the hook that tests commandManager, then the
    // pointer, then the object itself.
    AccessPoints::setCommandStatusHook ({});
    commandManager = nullptr;
    ownedCommandManager.reset();

    quitSignals.reset();
}

void VimoApplication::systemRequestedQuit()
{
    // Flushed before the question, so the settings are kept even when the user cancels and the
    // program runs on.
    if (storedSettings != nullptr)
        storedSettings->flush();

    // Cancelling, or a save that fails, leaves the program running; with no document it quits at
    // once.
    if (askToSave (getDocument()))
        quitApplication();
}

void VimoApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (const auto given = commandLineDocument (commandLine))
        openFile (*given);
}

bool VimoApplication::isDocumentFile (const juce::File& file)
{
    // The comparison ignores case, so Song.VIMO is accepted as well. Only the name is looked at,
    // not the contents.
    return file.hasFileExtension (".vimo");
}

bool VimoApplication::openFile (const juce::File& file)
{
    // The extension first: a file that is no document must not cost the user
    // a save question.
    if (! isDocumentFile (file))
        return false;
    if (file.isDirectory())
    {
        // The framework would call it missing.
        showOpenFailure (file, TRANS ("It is a folder, not a file."));
        return false;
    }
    // The question comes before the load, so if the load then fails, the current document stays
    // open and the user has already answered for it.
    if (! askToSave (getDocument()))
        return false;

    auto loaded = std::make_unique<VimoDocument>();
    if (loaded->loadFrom (file, true).failed())
        return false; // the framework has shown why; the current document stays

    // The swap is queued, not done here: when this returns true the file has been loaded, but
    // getDocument() still gives the old document until the message is handled.
    auto* message = new ApplicationMessage (ApplicationMessage::installDocument);
    message->document = std::move (loaded);
    postMessage (message);

    if (storedSettings != nullptr)
        storedSettings->flush();
    return true;
}

void VimoApplication::setDocument (std::unique_ptr<VimoDocument> newDocument)
{
    auto* current = getDocument();
    // If either one is missing nothing is swapped, and a document passed in is freed on return.
    if (newDocument == nullptr || current == nullptr)
        return;

    // The old document is closed while its listeners are still attached, because the next line
    // moves them to the new one.
    current->notifyClosing();
    newDocument->takeOverListeners (*current);

    // Readers hold the document lock while they use a document, so once the
    // swap has had the write side nobody can still hold the old one.
    std::unique_ptr<VimoDocument> old (AccessPoints::exchangeDocument (newDocument.release()));
    // Deleted before the listeners hear of the new document, so they must not have kept a pointer
    // to the old one.
    old.reset();

    getDocument()->postChangeMessage();
    // Undo, redo and the changed mark now come from another document, so the command states have
    // to be read again.
    refreshCommandStatus();
}

void VimoApplication::refreshCommandStatus()
{
    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
}

// The command manager calls this after commandStatusChanged() too, which is how the title follows
// the document's changed state.
void VimoApplication::applicationCommandListChanged()
{
    postMessage (new ApplicationMessage (ApplicationMessage::refreshTitle));
}

void VimoApplication::midiOutputDevicesChanged (const juce::StringArray& deviceNames)
{
    // The names are copied into the message, since the caller's list need not live until the
    // message is handled.
    auto* message = new ApplicationMessage (ApplicationMessage::midiDevicesChanged);
    message->deviceNames = std::make_unique<juce::StringArray> (deviceNames);
    postMessage (message);
}

void VimoApplication::handleMessage (const juce::Message& message)
{
    const auto* appMessage = dynamic_cast<const ApplicationMessage*> (&message);
    if (appMessage == nullptr)
        return;

    switch (appMessage->type)
    {
        case ApplicationMessage::refreshTitle:
            // A document titled Song that has unsaved changes is shown as "Song *".
            if (auto* document = getDocument(); document != nullptr && mainWindow != nullptr)
                mainWindow->setDocumentTitle (document->getDocumentTitle() +
                                              (document->hasChangedSinceSaved() ? " *" : ""));
            break;

        case ApplicationMessage::installDocument:
            setDocument (std::move (appMessage->document));
            break;

        case ApplicationMessage::midiDevicesChanged:
            if (documentSettingsWindow != nullptr && appMessage->deviceNames != nullptr)
                if (auto* page = dynamic_cast<SettingsComponent*> (documentSettingsWindow->getPage()))
                    page->setMidiOutputDevices (*appMessage->deviceNames);
            // Replacing the list of choices can lose the selected one, so the document's values
            // are shown again.
            if (auto* document = getDocument())
                documentChanged (document);
            break;

        case ApplicationMessage::swipe:
            if (quickStartWindow != nullptr && quickStartWindow->isVisible())
                if (auto* page = dynamic_cast<QuickStartComponent*> (quickStartWindow->getPage()))
                {
                    if (appMessage->direction == swipeRight)
                        page->showNextStep();
                    else if (appMessage->direction == swipeLeft)
                        page->showPreviousStep();
                }
            break;
    }
}

void VimoApplication::documentChanged (VimoDocument* document)
{
    if (document == nullptr)
        return;

    if (documentSettingsWindow != nullptr)
        if (auto* page = dynamic_cast<SettingsComponent*> (documentSettingsWindow->getPage()))
            page->updateFromDocument (document);

    if (oscPathsWindow != nullptr)
        if (auto* page = dynamic_cast<OscPathsComponent*> (oscPathsWindow->getPage()))
            document->forEachOscPath (
                [page] (GestureId id, const juce::String& path)
                {
                    // With true the editor reports the change, but JUCE does so only when the text
                    // differs, so refreshing with the same paths stays silent.
                    if (auto* editor = page->getEditorForGesture (id))
                        editor->setText (path, true);
                });

    // Read once, so that the tracking handler and the window work with the same hand.
    const int activeHand = document->getActiveHand();
    if (leapHandler != nullptr)
        leapHandler->setActiveHands (activeHand);
    // The panel's present compact state is passed back unchanged; only the hand comes from the
    // document.
    if (mainWindow != nullptr)
        mainWindow->setConfigPanelLayout (mainWindow->isConfigPanelCompact(), activeHand);

    // A change does not say what changed, so the twelve ranges, six for each hand, are sent again
    // each time.
    if (auto* leap = leapHandler.get())
    {
        const auto& d = *document;
        leap->setLeftXRange (d.getLeftMinX(), d.getLeftMaxX());
        leap->setLeftYRange (d.getLeftMinY(), d.getLeftMaxY());
        leap->setLeftZRange (d.getLeftMinZ(), d.getLeftMaxZ());
        leap->setLeftPitchRange (d.getLeftMinPitch(), d.getLeftMaxPitch());
        leap->setLeftRollRange (d.getLeftMinRoll(), d.getLeftMaxRoll());
        leap->setLeftYawRange (d.getLeftMinYaw(), d.getLeftMaxYaw());
        leap->setRightXRange (d.getRightMinX(), d.getRightMaxX());
        leap->setRightYRange (d.getRightMinY(), d.getRightMaxY());
        leap->setRightZRange (d.getRightMinZ(), d.getRightMaxZ());
        leap->setRightPitchRange (d.getRightMinPitch(), d.getRightMaxPitch());
        leap->setRightRollRange (d.getRightMinRoll(), d.getRightMaxRoll());
        leap->setRightYawRange (d.getRightMinYaw(), d.getRightMaxYaw());
    }
}

void VimoApplication::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    CommandTable::getAllCommands (commands);
}

CommandStates VimoApplication::gatherCommandStates() const
{
    // Without a document or a main window the fields that depend on it keep their CommandStates
    // defaults.
    CommandStates s;
    if (auto* document = getDocument())
    {
        s.documentChanged = document->hasChangedSinceSaved();
        s.canUndo = document->getUndoManager().canUndo();
        s.canRedo = document->getUndoManager().canRedo();
    }
    if (auto* window = mainWindow.get())
    {
        s.mainWindowExists = true;
        s.mainWindowVisible = window->isVisible();
        s.mainWindowOnDesktop = window->isOnDesktop();
        s.mainWindowFullScreen = window->isNativeFullScreen();
        s.compactConfiguration = window->isConfigPanelCompact();
        s.gesturesLegendVisible = window->isGesturesLegendVisible();
        s.configPanelVisible = window->isConfigPanelVisible();
        s.configLegendVisible = window->isConfigLegendVisible();
        s.gridLinesVisible = window->isGridLinesVisible();
        s.dataInputVisible = window->isDataInputVisible();
        s.dataOutputVisible = window->isDataOutputVisible();
        s.handsVisible = window->isHandsVisible();
    }
    return s;
}

void VimoApplication::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // The states are gathered afresh for the command being asked about, so nothing has to be kept
    // in step when a window or the document changes.
    CommandTable::fillCommandInfo (commandID, result, gatherCommandStates());
}

void VimoApplication::newDocument()
{
    // The swap happens within this call, whereas openFile() leaves it to a message.
    if (askToSave (getDocument()))
        setDocument (std::make_unique<VimoDocument>());
}

void VimoApplication::openDocument()
{
    if (! askToSave (getDocument()))
        return;

    // The file is loaded into a separate document, so cancelling the chooser or failing to load
    // leaves the current one in place.
    auto chosen = std::make_unique<VimoDocument>();
    if (chosen->loadFromUserSpecifiedFile (true).wasOk())
        setDocument (std::move (chosen));
}

bool VimoApplication::perform (const InvocationInfo& info)
{
    auto* document = getDocument();
    auto* window = mainWindow.get();

    // Flips whatever state the window reports at that moment: if isGridLinesVisible() gives true,
    // setGridLinesVisible (false) is called. The refresh afterwards updates the commands' ticks.
    // Without a window nothing happens, yet the command still counts as performed.
    auto toggle = [this] (auto setter, auto getter)
    {
        if (auto* w = mainWindow.get())
        {
            (w->*setter) (! (w->*getter)());
            refreshCommandStatus();
        }
    };

    switch (info.commandID)
    {
        case CommandIDs::about:
            VimoDialog::showDialog (aboutWindow.get());
            break;
        case CommandIDs::preferences:
            VimoDialog::showDialog (preferencesWindow.get());
            break;
        case CommandIDs::showDocumentSettings:
            VimoDialog::showDialog (documentSettingsWindow.get());
            break;
        case CommandIDs::showOscPaths:
            VimoDialog::showDialog (oscPathsWindow.get());
            break;

        case CommandIDs::showHelp:
        case CommandIDs::showQuickStart:
        case CommandIDs::showReleaseNotes:
        {
            auto* dialog = info.commandID == CommandIDs::showHelp         ? helpWindow.get()
                           : info.commandID == CommandIDs::showQuickStart ? quickStartWindow.get()
                                                                          : releaseNotesWindow.get();
            // The dialogs are made late in initialise(), so a command may find none; it then does
            // nothing.
            if (dialog != nullptr)
            {
                VimoDialog::showDialog (dialog);
                dialog->grabKeyboardFocus();
            }
            break;
        }

        case CommandIDs::newDocument:
            newDocument();
            break;
        case CommandIDs::openDocument:
            openDocument();
            break;
        case CommandIDs::saveDocument:
            // The two flags ask for a file name when the document has none yet, and show a box if
            // saving fails.
            if (document != nullptr)
                document->save (true, true);
            break;
        case CommandIDs::saveDocumentAs:
            // True has the user asked before an existing file is overwritten.
            if (document != nullptr)
                document->saveAsInteractive (true);
            break;
        case CommandIDs::exitApplication:
            // Takes the same path as a quit from the desktop, so the settings are flushed and
            // unsaved changes are asked about.
            systemRequestedQuit();
            break;

        case CommandIDs::undo:
            if (document != nullptr)
                document->getUndoManager().undo();
            break;
        case CommandIDs::redo:
            if (document != nullptr)
                document->getUndoManager().redo();
            break;

        case CommandIDs::showWindow:
            // There are three cases: a hidden window is shown, a visible one is hidden if another
            // window is visible, and a visible one that stands alone is brought to the front.
            if (window != nullptr)
            {
                // Hidden only while another VIMO window stays on screen.
                const bool show = ! window->isVisible() || ! VimoDialog::isAnyWindowVisible (window);
                window->setVisible (show);
                if (show)
                {
                    window->toFront (true);
                    window->grabKeyboardFocus();
                }
            }
            break;

        case CommandIDs::useCompactConfiguration:
            toggle (&MainWindow::setConfigPanelCompact, &MainWindow::isConfigPanelCompact);
            break;
        case CommandIDs::showGesturesLegend:
            toggle (&MainWindow::setGesturesLegendVisible, &MainWindow::isGesturesLegendVisible);
            break;
        case CommandIDs::showConfigurationPanel:
            toggle (&MainWindow::setConfigPanelVisible, &MainWindow::isConfigPanelVisible);
            break;
        case CommandIDs::showConfigurationLegend:
            toggle (&MainWindow::setConfigLegendVisible, &MainWindow::isConfigLegendVisible);
            break;
        case CommandIDs::showGridLines:
            toggle (&MainWindow::setGridLinesVisible, &MainWindow::isGridLinesVisible);
            break;
        case CommandIDs::showDataInput:
            toggle (&MainWindow::setDataInputVisible, &MainWindow::isDataInputVisible);
            break;
        case CommandIDs::showDataOutput:
            toggle (&MainWindow::setDataOutputVisible, &MainWindow::isDataOutputVisible);
            break;
        case CommandIDs::showBackgroundHands:
            toggle (&MainWindow::setHandsVisible, &MainWindow::isHandsVisible);
            break;

        case CommandIDs::openTutorials:
        case CommandIDs::visitWebsite:
        case CommandIDs::reportIssue:
            WebLink::open (CommandTable::getWebPage (info.commandID));
            break;

        default:
            // False tells the command manager that the command was not performed. A new command
            // listed in the table therefore needs a case here as well.
            return false;
    }
    return true;
}

} // namespace vimo
