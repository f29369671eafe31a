#pragma once

#include "engine/AccessPoints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vimo
{

class MainWindow;

// The application object. Its accessors may be called from any thread; each is
// a plain read of what initialise installed and shutdown cleared.
class VimoApplication : public juce::JUCEApplication
{
public:
    VimoApplication();
    ~VimoApplication() override;

    static VimoApplication* getApp() noexcept;

    VimoDocument* getDocument() const noexcept { return AccessPoints::getDocument(); }
    juce::ReadWriteLock& getDocumentLock() const noexcept { return AccessPoints::getDocumentLock(); }
    LeapHandler* getLeapHandler() const noexcept { return AccessPoints::getLeapHandler(); }
    MidiOutputPort* getMidiOutputPort() const noexcept { return AccessPoints::getMidiOutputPort(); }
    OscOutputPort* getOscOutputPort() const noexcept { return AccessPoints::getOscOutputPort(); }
    ChordPlexOutputPort* getChordPlexOutputPort() const noexcept { return AccessPoints::getChordPlexOutputPort(); }
    juce::DocumentWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    // Any thread; the swipe is handled later on the message thread.
    static void swipeDetected (int direction) { AccessPoints::swipeDetected (direction); }

    const juce::String getApplicationName() override { return "VIMO"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<juce::DocumentWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VimoApplication)
};

} // namespace vimo
