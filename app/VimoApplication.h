#pragma once

#include "app/CommandTable.h"
#include "app/VimoLookAndFeel.h"
#include "engine/AccessPoints.h"
#include "engine/DocumentListener.h"
#include "engine/GestureHandler.h"
#include "engine/GestureQueue.h"
#include "engine/MidiPortListener.h"
#include "platform/fullscreen/NativeFullScreen.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace vimo
{

class MainWindow;
class QuitSignals;
class VimoDialog;
class StoredSettings;

// The application object: creates, starts and stops the engine, the current
// document, the settings, the commands and the windows in a fixed order, and
// answers the quit request. Its accessors may be called from any thread; each
// is a plain read of what initialise installed and shutdown cleared.
class VimoApplication : public juce::JUCEApplication,
                        public juce::ApplicationCommandManagerListener,
                        public MidiPortListener,
                        public juce::MessageListener,
                        public DocumentListener
{
public:
    // Message thread.
    VimoApplication();
    // Message thread, after shutdown.
    ~VimoApplication() override;

    // Any thread.
    static VimoApplication* getApp() noexcept;

    // Any thread; plain reads. Threads other than the message thread hold the
    // document lock for reading while they use the document.
    VimoDocument* getDocument() const noexcept { return AccessPoints::getDocument(); }
    juce::ReadWriteLock& getDocumentLock() const noexcept { return AccessPoints::getDocumentLock(); }
    GestureQueue& getGestureQueue() noexcept { return gestureQueue; }
    LeapHandler* getLeapHandler() const noexcept { return AccessPoints::getLeapHandler(); }
    MidiOutputPort* getMidiOutputPort() const noexcept { return AccessPoints::getMidiOutputPort(); }
    OscOutputPort* getOscOutputPort() const noexcept { return AccessPoints::getOscOutputPort(); }
    ChordPlexOutputPort* getChordPlexOutputPort() const noexcept { return AccessPoints::getChordPlexOutputPort(); }
    // Any thread; null before the window exists and after shutdown deleted it.
    MainWindow* getMainWindow() const noexcept { return mainWindowPointer.load (std::memory_order_acquire); }

    // Message thread. The auxiliary windows, null outside their life.
    VimoDialog* getAboutWindow() const noexcept { return aboutWindow.get(); }
    VimoDialog* getPreferencesWindow() const noexcept { return preferencesWindow.get(); }
    VimoDialog* getDocumentSettingsWindow() const noexcept { return documentSettingsWindow.get(); }
    VimoDialog* getOscPathsWindow() const noexcept { return oscPathsWindow.get(); }
    VimoDialog* getHelpWindow() const noexcept { return helpWindow.get(); }
    VimoDialog* getQuickStartWindow() const noexcept { return quickStartWindow.get(); }
    VimoDialog* getReleaseNotesWindow() const noexcept { return releaseNotesWindow.get(); }

    // Any thread; returns at once, the swipe is handled on the message thread.
    static void swipeDetected (int direction) { AccessPoints::swipeDetected (direction); }

    const juce::String getApplicationName() override { return "VIMO"; }
    const juce::String getApplicationVersion() override { return "1.3.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    // Message thread.
    void initialise (const juce::String& commandLine) override;
    // Message thread.
    void shutdown() override;
    // Message thread. Flushes the settings, asks to save a changed document and
    // quits unless the user cancels or saving fails.
    void systemRequestedQuit() override;
    // Message thread.
    void anotherInstanceStarted (const juce::String& commandLine) override;

    // Message thread. Commands (the application is the command target).
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // Message thread.
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    void applicationCommandListChanged() override;

    // "MIDI Output" thread or message thread; only posts a message.
    void midiOutputDevicesChanged (const juce::StringArray& deviceNames) override;
    // Message thread.
    void documentChanged (VimoDocument* document) override;
    // Message thread.
    void handleMessage (const juce::Message& message) override;

    // Message thread. Opens a ".vimo" file; the loaded document becomes current
    // when its message is handled. False when the file is not a document or the
    // user cancelled the save question.
    bool openFile (const juce::File& file);
    static bool isDocumentFile (const juce::File& file);

    // The help and release-notes pages beside the program, as file URLs.
    static juce::String getHelpPageUrl();
    static juce::String getReleaseNotesPageUrl();

protected:
    // Message thread. Ends the message loop; tests stand in for it.
    virtual void quitApplication() { quit(); }

private:
    void setDocument (std::unique_ptr<VimoDocument> newDocument);
    void createAuxiliaryWindows();
    void newDocument();
    void openDocument();
    CommandStates gatherCommandStates() const;
    void refreshCommandStatus();

    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<StoredSettings> storedSettings;
    VimoLookAndFeel lookAndFeel;
    std::unique_ptr<MidiOutputPort> midiOutputPort;
    std::unique_ptr<OscOutputPort> oscOutputPort;
    std::unique_ptr<ChordPlexOutputPort> chordPlexOutputPort;
    GestureQueue gestureQueue;
    GestureHandler gestureHandler{gestureQueue};
    std::unique_ptr<LeapHandler> leapHandler;
    std::unique_ptr<MainWindow> mainWindow;
    std::atomic<MainWindow*> mainWindowPointer{nullptr};
    std::unique_ptr<juce::ApplicationCommandManager> ownedCommandManager;

    std::unique_ptr<VimoDialog> aboutWindow, preferencesWindow, documentSettingsWindow, oscPathsWindow, helpWindow,
        quickStartWindow, releaseNotesWindow;

    MacFullScreenNotifications fullScreenNotifications;
    std::unique_ptr<FullScreenListener> fullScreenListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VimoApplication)
};

} // namespace vimo
