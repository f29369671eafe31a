/*
 * Runs the application object through start, use and shutdown on a live message loop and checks
 * its windows, settings, document and ports at each point. The fixture redirects the settings to a
 * temporary folder and creates the object uninitialised; the test calls start(), and TearDown
 * shuts down whatever is still running. A modal question blocks its caller, so the answer is
 * queued before the call that raises the question. Work the application posts to its loop shows
 * only after messages are pumped, so several tests check both before and after. A restart is
 * shutdown, destroy, create and initialise over the same settings folder.
 */
#include "app/VimoApplication.h"
#include "app/CommandIDs.h"
#include "app/HelpBrowserComponent.h"
#include "app/MainWindow.h"
#include "app/OscPathsComponent.h"
#include "app/QuickStartComponent.h"
#include "app/SettingsComponent.h"
#include "app/StoredSettings.h"
#include "app/VimoDialog.h"
#include "engine/GestureProcessor.h"
#include "engine/LeapHandler.h"
#include "engine/OscOutputPort.h"
#include "engine/VimoDocument.h"

#include "tests/support/DisplayGuard.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

namespace
{
using namespace vimo;

// Each slot is shared by this list and the posted lambda, so clearing the list does not destroy a
// slot that a queued message has still to read.
std::vector<std::shared_ptr<juce::String*>>& pendingAnswers()
{
    static std::vector<std::shared_ptr<juce::String*>> answers;
    return answers;
}

// Uses no fixture, so nothing here creates an application. It also relies on earlier tests having
// destroyed theirs.
TEST (VimoApplication, noApplicationObjectMeansNoApp)
{
    EXPECT_EQ (VimoApplication::getApp(), nullptr);
}

// The real application, except that quitting is recorded instead of ending
// the test's message loop.
class RecordingApplication : public VimoApplication
{
public:
    // A count rather than a flag, so that a second quit can be told from the first.
    int quits = 0;

protected:
    void quitApplication() override { ++quits; }
};

// Answers the next modal question with the given result and records its title.
// The answer runs from the message loop (the question's own modal loop); one
// left over when the test ends does nothing.
void answerNextQuestion (int result, juce::String& titleSeen)
{
    // The slot holds the address of the test's local string. Setting the slot to null detaches a
    // queued message from a string that may no longer exist.
    auto target = std::make_shared<juce::String*> (&titleSeen);
    pendingAnswers().push_back (target);
    // Call this before the action that raises the question, because that action does not return
    // until the question is answered. The answer is good for one turn: if no modal component is up
    // when the message arrives, it is used up without effect.
    juce::MessageManager::callAsync (
        [result, target]
        {
            if (*target == nullptr)
                return;
            // Index 0 is the frontmost modal component. With none up the title stays empty, and
            // tests read an empty title as proof that nothing was asked.
            if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            {
                **target = modal->getName();
                // The name is copied before this, since a box may be deleted once it has left its
                // modal state.
                modal->exitModalState (result);
            }
            *target = nullptr;
        });
}

// Results as JUCE reports them for a three-button box: 1 for the first button, 2 for the second
// and 0 for the last. A box dismissed without a choice gives 0 too, so it counts as cancel.
constexpr int saveButton = 1, discardButton = 2, cancelButton = 0;

// Between start() and stop() the application is initialised. Outside that span the object may
// exist, but has no document, ports or windows.
class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIMO_REQUIRE_DISPLAY();
        ::setenv ("XDG_CONFIG_HOME", config.get().getFullPathName().toRawUTF8(), 1);
        // Created only once the settings folder is redirected, so that the user's own
        // configuration is neither read nor written.
        app = std::make_unique<RecordingApplication>();
    }

    void TearDown() override
    {
        // Done before shutdown, because the strings belonged to the finished test body and a later
        // turn of the loop would write through dangling pointers.
        for (auto& answer : pendingAnswers())
            *answer = nullptr;
        pendingAnswers().clear();
        // GoogleTest calls TearDown even if SetUp ended early, so the object may not exist. A test
        // that called stop() itself has cleared the flag, which avoids a second shutdown.
        if (app != nullptr && initialised)
            app->shutdown();
        // Destroyed while the variable is still set, because destruction writes the settings once
        // more.
        app.reset();
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    void start (const juce::String& commandLine = {})
    {
        app->initialise (commandLine);
        initialised = true;
    }

    // Shuts down but keeps the object, so a test can look at what is left. Starting again takes a
    // new object, as the restarting tests do.
    void stop()
    {
        app->shutdown();
        initialised = false;
    }

    // The false makes the call synchronous: the command, and any question it asks on the way, is
    // over when this returns. The result tells whether a target performed it.
    bool invoke (juce::CommandID id) { return commandManager->invokeDirectly (id, false); }

    // Saves through a document of its own, apart from the application's. The smoothing value is
    // the mark by which a test recognises the loaded file, so it has to differ from the value in a
    // new document.
    juce::File writeDocument (const juce::String& name, int smoothing)
    {
        VimoDocument document;
        document.setSmoothing (smoothing);
        const auto file = files.file (name);
        EXPECT_TRUE (document.saveDocument (file).wasOk());
        return file;
    }

    // Separate folders keep a test's documents apart from what the application writes. Both are
    // declared before the application, so they are destroyed after it.
    vimo::test::TemporaryFolder config, files;
    std::unique_ptr<RecordingApplication> app;
    bool initialised = false;
};

TEST_F (ApplicationTest, startsEverythingAndShutdownLeavesOnlyTheSettings)
{
    // Construction alone loads nothing; settings and document both appear in initialise.
    EXPECT_EQ (getStoredSettings(), nullptr);
    EXPECT_EQ (app->getDocument(), nullptr);

    start();
    EXPECT_NE (getStoredSettings(), nullptr);
    EXPECT_NE (app->getDocument(), nullptr);
    EXPECT_NE (app->getLeapHandler(), nullptr);
    EXPECT_NE (app->getMidiOutputPort(), nullptr);
    EXPECT_NE (app->getOscOutputPort(), nullptr);
    EXPECT_NE (app->getChordPlexOutputPort(), nullptr);
    ASSERT_NE (app->getMainWindow(), nullptr);
    EXPECT_NE (commandManager, nullptr);
    EXPECT_TRUE (app->getMainWindow()->isVisible());
    // Compared by address: the window must use the very object installed as default, not an equal
    // one.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &app->getMainWindow()->getLookAndFeel());

    // First launch: the quick start shows, and only this once.
    ASSERT_NE (app->getQuickStartWindow(), nullptr);
    EXPECT_TRUE (app->getQuickStartWindow()->isVisible());
    // The fallback is true, so a key that was never written fails here. Only a stored false
    // passes.
    EXPECT_FALSE (getGlobalProperties()->getBoolValue ("firstLaunch", true));

    stop();
    // The settings outlast shutdown and go with the application object, while the rest must be
    // gone already.
    EXPECT_NE (getStoredSettings(), nullptr);
    EXPECT_EQ (app->getDocument(), nullptr);
    EXPECT_EQ (app->getLeapHandler(), nullptr);
    EXPECT_EQ (app->getMidiOutputPort(), nullptr);
    EXPECT_EQ (app->getOscOutputPort(), nullptr);
    EXPECT_EQ (app->getChordPlexOutputPort(), nullptr);
    EXPECT_EQ (app->getMainWindow(), nullptr);
    EXPECT_EQ (commandManager, nullptr);

    // The second start is no first launch.
    app.reset();
    // Same settings folder, so this object finds the stored firstLaunch value of false.
    app = std::make_unique<RecordingApplication>();
    start();
    // The window is created on a later start as well, only not shown, so the pointer can be used
    // here.
    EXPECT_FALSE (app->getQuickStartWindow()->isVisible());
}

TEST_F (ApplicationTest, quittingAFirstStartWritesEverySettingsKey)
{
    start();
    stop();
    app.reset(); // its settings flush once more as they go

    // Opened as a second, independent file object once the application's own is gone, so it shows
    // what reached the disk and not values still held in memory.
    juce::PropertiesFile written (config.get().getChildFile ("VIMO").getChildFile ("VIMO.settings"),
                                  StoredSettings::getOptions());
    for (const auto* key : {"recentFiles", "keyMappings", "firstLaunch", "mainWindowState", "mainWindowVisible",
                            "mainWindowNativeFullscreen", "configPanelVisible", "handsVisible"})
        EXPECT_TRUE (written.containsKey (key)) << key;
    // One key for each swatch, numbered from zero: swatchColour0, swatchColour1 and so on.
    for (int i = 0; i < StoredSettings::numSwatches; ++i)
        EXPECT_TRUE (written.containsKey ("swatchColour" + juce::String (i))) << i;
    EXPECT_FALSE (written.getBoolValue ("firstLaunch", true));
    // The mappings are XML text stored inside one setting. parseXML gives null for text that does
    // not parse, which also covers an empty value.
    EXPECT_NE (juce::parseXML (written.getValue ("keyMappings")), nullptr);
}

// Registered after the ports, so it sees every delivery they would see. When
// asked, it stalls inside one delivery, so that the shutdown begins while a
// gesture is on its way, and looks at the ports only afterwards.
class PortLifeProbe : public GestureProcessor
{
public:
    void processGesture (GestureId, double) override { deliver(); }
    void gestureStopped (GestureId) override { deliver(); }

    // These are atomic because gestures can be delivered on another thread while the test reads
    // and sets them from the message thread.
    std::atomic<bool> stallNext{false};
    std::atomic<bool> stalling{false};
    std::atomic<int> deliveries{0};
    std::atomic<int> deliveriesWithoutPorts{0};

private:
    void deliver()
    {
        // The exchange reads and clears the request in one step, so one request stalls exactly one
        // delivery.
        if (stallNext.exchange (false))
        {
            // Raised before the sleep, so the test sees it while the delivery is still in progress
            // and has about 100 ms to begin the shutdown.
            stalling = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        // Counted only after the stall. If shutdown had removed the ports without waiting for this
        // delivery, a null pointer would be seen just below.
        ++deliveries;
        if (AccessPoints::getMidiOutputPort() == nullptr || AccessPoints::getOscOutputPort() == nullptr ||
            AccessPoints::getChordPlexOutputPort() == nullptr)
            ++deliveriesWithoutPorts;
    }
};

TEST_F (ApplicationTest, noGestureReachesAPortOnceShutdownHasBegun)
{
    // The built-in synthetic performance keeps gestures coming.
    start();
    PortLifeProbe probe;
    app->getGestureQueue().addProcessor (&probe);
    // Without this wait the test could pass on an application that delivers no gestures, as every
    // later count would be zero.
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return probe.deliveries > 0; }));

    probe.stallNext = true;
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return probe.stalling.load(); }));
    // Called while the probe is asleep inside a delivery, so shutdown has to wait for that
    // delivery before it takes the ports away.
    stop();

    // Read once stop() has returned. An equal count 20 ms later shows that deliveries have ended
    // altogether.
    const int deliveredByShutdown = probe.deliveries;
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (probe.deliveriesWithoutPorts.load(), 0);
    EXPECT_EQ (probe.deliveries.load(), deliveredByShutdown);
}

TEST_F (ApplicationTest, exitWithAnUnchangedDocumentQuitsWithoutAQuestion)
{
    start();
    juce::String title;
    // No question is expected, but one that did appear would otherwise block the test. The answer
    // would close it and leave its title behind.
    answerNextQuestion (cancelButton, title);
    invoke (CommandIDs::exitApplication);
    // Lets the queued answer run, so that an empty title means it found no modal component.
    vimo::test::pumpMessages (20);
    EXPECT_EQ (app->quits, 1);
    EXPECT_TRUE (title.isEmpty());

    // With no dock to bring it back, the window's close button is Exit too.
    app->getMainWindow()->closeButtonPressed();
    EXPECT_EQ (app->quits, 2);
}

TEST_F (ApplicationTest, exitWithAChangedDocumentAsksCancelKeepsRunningDiscardQuits)
{
    start();
    app->getDocument()->setSmoothing (9);

    juce::String title;
    answerNextQuestion (cancelButton, title);
    // The question's modal loop runs inside this call and handles the queued answer, so the title
    // is already set on return.
    app->systemRequestedQuit();
    EXPECT_EQ (title, "Closing document...");
    EXPECT_EQ (app->quits, 0);
    EXPECT_TRUE (app->getDocument()->hasChangedSinceSaved());

    // Cleared so that the next comparison cannot pass on the title left by the first question.
    title.clear();
    answerNextQuestion (discardButton, title);
    app->systemRequestedQuit();
    EXPECT_EQ (title, "Closing document...");
    EXPECT_EQ (app->quits, 1);
}

// The settings are flushed by the shutdown that follows the quit.
TEST_F (ApplicationTest, terminationSignalsQuitThroughTheLoopWithoutAQuestion)
{
    // Reads the present handler without changing it: sigaction with a null new action only
    // reports.
    const auto handlerOf = [] (int signalNumber)
    {
        struct sigaction current
        {
        };
        ::sigaction (signalNumber, nullptr, &current);
        return current.sa_handler;
    };

    start();
    app->getDocument()->setSmoothing (9);
    juce::String title;
    answerNextQuestion (cancelButton, title);

    // Runs on across both signals: 0 to 1 for SIGTERM, then 1 to 2 for SIGHUP.
    int expectedQuits = 0;
    for (int signalNumber : {SIGTERM, SIGHUP})
    {
        SCOPED_TRACE (signalNumber);
        // Fatal on purpose. With the default action in place, the raise below would end the whole
        // test process.
        ASSERT_NE (handlerOf (signalNumber), SIG_DFL);
        // In the raising thread the handler has finished by the time raise returns, so the next
        // check sees the state straight after it.
        ASSERT_EQ (::raise (signalNumber), 0);
        EXPECT_EQ (app->quits, expectedQuits); // not inside the handler
        ++expectedQuits;
        EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return app->quits == expectedQuits; }));
        // A second one ends a quit that hangs, as the default action does.
        EXPECT_EQ (handlerOf (signalNumber), SIG_DFL);
    }
    // The document was changed above, so an ordinary exit would have asked. A signal must not wait
    // for an answer.
    EXPECT_TRUE (title.isEmpty()) << title;
}

TEST_F (ApplicationTest, commandLineDocumentOpensAfterInitialiseReturns)
{
    // The space in the name makes the quotes around the path necessary, so this also checks that
    // they are understood.
    const auto file = writeDocument ("Given Set.vimo", 7);
    start ("\"" + file.getFullPathName() + "\"");

    EXPECT_NE (app->getDocument()->getSmoothing(), 7); // installed by a message, not yet
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return app->getDocument()->getSmoothing() == 7; }));
    // Waited for separately, so the test does not depend on the title changing in the same message
    // as the document. The name shown drops the extension.
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return app->getMainWindow()->getName() == "VIMO - Given Set"; }))
        << app->getMainWindow()->getName();
}

TEST_F (ApplicationTest, aRelativeDocumentPathIsNotOpenedAndSaysWhy)
{
    writeDocument ("Relative.vimo", 7);
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    files.get().setAsCurrentWorkingDirectory(); // even where it would be found

    std::ostringstream errors;
    // Takes over the stream for the start only. It has to be put back before the string stream
    // goes out of scope, or later output would go to a destroyed buffer.
    auto* previousBuffer = std::cerr.rdbuf (errors.rdbuf());
    start ("Relative.vimo");
    std::cerr.rdbuf (previousBuffer);
    // The working directory belongs to the whole process, so leaving it changed would affect the
    // tests that follow.
    previousFolder.setAsCurrentWorkingDirectory();

    vimo::test::pumpMessages (20);
    EXPECT_NE (app->getDocument()->getSmoothing(), 7);
    const juce::String said (errors.str());
    EXPECT_TRUE (
        said.contains ("VIMO: not opening \"Relative.vimo\": a document on the command line needs an absolute path\n"))
        << said;
    // First and last position agree only if the text occurs once. The check above rules out the
    // case where both are -1.
    EXPECT_EQ (said.indexOf ("not opening"), said.lastIndexOf ("not opening"));
}

// Keeps the message of every alert box made while it is the default look.
class AlertRecorder : public juce::LookAndFeel_V2
{
public:
    // Records the text, then lets the base class build the real window, so the box still opens and
    // can be answered as usual.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType icon, int numButtons,
                                          juce::Component* associated) override
    {
        messages.add (message);
        return LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, icon, numButtons,
                                                  associated);
    }

    juce::StringArray messages;
};

TEST_F (ApplicationTest, aFolderNamedLikeADocumentIsSaidNotToBeAFile)
{
    start();
    app->getDocument()->setSmoothing (5); // a changed document: still no save question
    const auto folder = files.file ("Folder.vimo");
    ASSERT_TRUE (folder.createDirectory());

    AlertRecorder recorder;
    // Keeps the look itself, to be put back before the recorder is destroyed. Otherwise the
    // default would refer to a dead local object.
    auto& appLook = juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (&recorder);
    juce::String title;
    answerNextQuestion (1, title);
    EXPECT_FALSE (app->openFile (folder));
    // The box may open after openFile has returned, so the loop runs until the queued answer has
    // met it.
    vimo::test::pumpMessagesUntil ([&] { return title.isNotEmpty(); });
    juce::LookAndFeel::setDefaultLookAndFeel (&appLook);

    EXPECT_EQ (title, "Failed to open file...");
    // Exactly one box: a second message, or a save question drawn through the same look, would
    // raise the count. Fatal, because the lines below read element 0.
    ASSERT_EQ (recorder.messages.size(), 1);
    EXPECT_TRUE (recorder.messages[0].contains ("It is a folder, not a file.")) << recorder.messages[0];
    EXPECT_TRUE (recorder.messages[0].contains (folder.getFullPathName()));
    EXPECT_EQ (app->getDocument()->getSmoothing(), 5);
}

TEST_F (ApplicationTest, openingANonDocumentNeverAsksToSave)
{
    start();
    app->getDocument()->setSmoothing (3);
    const auto text = files.file ("notes.txt");
    text.replaceWithText ("hello");

    juce::String title;
    answerNextQuestion (cancelButton, title);
    EXPECT_FALSE (app->openFile (text));
    // Gives both a late question and a late document change the chance to happen before the
    // checks.
    vimo::test::pumpMessages (20);
    EXPECT_TRUE (title.isEmpty()) << title;
    EXPECT_EQ (app->getDocument()->getSmoothing(), 3);
}

TEST_F (ApplicationTest, cancellingTheSaveQuestionKeepsTheDocumentAndItsChanges)
{
    start();
    auto* before = app->getDocument();
    before->setSmoothing (4);

    juce::String title;
    answerNextQuestion (cancelButton, title);
    // The question is asked and cancelled inside this call, so the checks can follow at once.
    invoke (CommandIDs::newDocument);
    EXPECT_EQ (title, "Closing document...");
    // Compared by pointer: cancelling must keep the same object, not replace it with one of equal
    // content.
    EXPECT_EQ (app->getDocument(), before);
    EXPECT_EQ (app->getDocument()->getSmoothing(), 4);

    answerNextQuestion (cancelButton, title);
    // Cancelling counts as not opened, even though the file itself is valid.
    EXPECT_FALSE (app->openFile (writeDocument ("Other.vimo", 8)));
    // A new document is installed by a message, so the pointer proves something only after the
    // loop has run.
    vimo::test::pumpMessages (20);
    EXPECT_EQ (app->getDocument(), before);
}

TEST_F (ApplicationTest, aFileThatFailsToLoadLeavesEverythingAndIsNoSuccess)
{
    start();
    auto* before = app->getDocument();

    // The framework's alert about the failure is answered at once.
    juce::String title;
    answerNextQuestion (1, title);
    EXPECT_FALSE (app->openFile (files.file ("missing.vimo")));
    // Covers both the queued answer to the alert and any document that might be installed late.
    vimo::test::pumpMessages (20);
    EXPECT_EQ (title, "Failed to open file...");
    EXPECT_EQ (app->getDocument(), before);
    EXPECT_EQ (app->getMainWindow()->getName(), "VIMO - Untitled");
}

TEST_F (ApplicationTest, openLastFileAndRestoreWindowVisibilityActAtTheNextStart)
{
    const auto file = writeDocument ("Last Set.vimo", 9);
    // The old object is destroyed before the new one is created, so two never exist together. Only
    // the settings on disk carry over.
    auto restart = [&]
    {
        stop();
        app.reset();
        app = std::make_unique<RecordingApplication>();
        start();
    };

    // Asked to open the last file while there is none: an empty document.
    start();
    // The properties are reached only after start(), and the value takes effect at the next one.
    getGlobalProperties()->setValue ("openLastFileAtStartup", true);
    restart();
    vimo::test::pumpMessages (20);
    EXPECT_EQ (app->getDocument()->getDocumentTitle(), "Untitled");
    EXPECT_TRUE (app->getMainWindow()->isVisible());

    // With a recent file it opens after initialise; a main window hidden at
    // quit stays hidden when its visibility is to be restored.
    getStoredSettings()->recentFiles.addFile (file);
    getGlobalProperties()->setValue ("restoreWindowVisibility", true);
    app->getMainWindow()->setVisible (false);
    restart();
    // As with a document from the command line, the file is not loaded inside initialise, so the
    // first document is still the empty one.
    EXPECT_NE (app->getDocument()->getSmoothing(), 9);
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return app->getDocument()->getSmoothing() == 9; }));
    EXPECT_EQ (app->getDocument()->getDocumentTitle(), "Last Set");
    EXPECT_FALSE (app->getMainWindow()->isVisible());
}

TEST_F (ApplicationTest, anInstalledDocumentReachesTheLeapHandlerAndThePages)
{
    const auto file = files.file ("Boundaries.vimo");
    {
        VimoDocument document;
        // Six pairs of minimum and maximum, in the order X, Y, Z, pitch, roll, yaw. All twelve
        // values differ, so a swapped pair or axis shows up below.
        document.setRightHandBoundaries (10, 150, 120, 380, 5, 90, 0.1, 1.2, 0.2, 3.0, 0.3, 1.4);
        document.setOscPath (0x322, "/right/closed/height");
        document.setOscPortNumber (9123);
        ASSERT_TRUE (document.saveDocument (file).wasOk());
    }

    start();
    ASSERT_TRUE (app->openFile (file));
    // The port number marks the moment the loaded document is in place.
    ASSERT_TRUE (vimo::test::pumpMessagesUntil ([&] { return app->getDocument()->getOscPortNumber() == 9123; }));
    // More turns of the loop for the handler and the pages, which may follow the document by
    // messages of their own.
    vimo::test::pumpMessages (20);

    struct Expected
    {
        LeapHandler::Axis axis;
        double minimum, maximum;
    };
    for (const auto& e : {Expected{LeapHandler::axisX, 10, 150}, Expected{LeapHandler::axisY, 120, 380},
                          Expected{LeapHandler::axisZ, 5, 90}, Expected{LeapHandler::axisPitch, 0.1, 1.2},
                          Expected{LeapHandler::axisRoll, 0.2, 3.0}, Expected{LeapHandler::axisYaw, 0.3, 1.4}})
    {
        const auto range = app->getLeapHandler()->getRange (2, e.axis);
        // Compared exactly, so the doubles have to survive saving and loading without rounding.
        EXPECT_EQ (range.minimum, e.minimum) << e.axis;
        EXPECT_EQ (range.maximum, e.maximum) << e.axis;
        // Hand 1 was not set in the file and must keep its defaults. These are stored as minimum
        // and maximum pairs, so an axis of value 2 has its minimum at index 4 and its maximum at
        // index 5.
        EXPECT_EQ (app->getLeapHandler()->getRange (1, e.axis).maximum,
                   HandBoundaries::getDefault().values[(size_t)(2 * e.axis + 1)])
            << e.axis;
    }

    // getPage gives a general component. The cast yields null if the window holds another kind of
    // page, hence the fatal check before use.
    auto* paths = dynamic_cast<OscPathsComponent*> (app->getOscPathsWindow()->getPage());
    ASSERT_NE (paths, nullptr);
    EXPECT_EQ (paths->getEditorForGesture (0x322)->getText(), "/right/closed/height");
    // A path the file did not change keeps its default, so the page shows the whole document and
    // not just the changed entries.
    EXPECT_EQ (paths->getEditorForGesture (0x312)->getText(), getDefaultOscPath (0x312));

    auto* settings = dynamic_cast<SettingsComponent*> (app->getDocumentSettingsWindow()->getPage());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->oscPort.getText(), "9123");
}

TEST_F (ApplicationTest, replacingTheDocumentWaitsForReadersAndNeverFreesOneInUse)
{
    start();
    std::atomic<bool> running{true};
    std::atomic<int> reads{0};

    std::thread reader (
        [&]
        {
            while (running)
            {
                // Taken anew in each round and released at its end, which gives the message thread
                // a chance to swap documents between reads.
                const ScopedDocumentReader document;
                // A reader may find no document while one is being replaced, so holding the reader
                // does not by itself mean there is data.
                if (document)
                {
                    // Touches the document's data while holding it, as a port does.
                    juce::ignoreUnused (document->getSmoothing(), document->getOscPortNumber());
                    ++reads;
                }
            }
        });

    // Each document is left unchanged, so no save question interrupts the twenty replacements.
    for (int i = 0; i < 20; ++i)
    {
        invoke (CommandIDs::newDocument);
        vimo::test::pumpMessages (1);
    }
    // The thread uses locals of this test by reference, so it has to be stopped and joined before
    // they go.
    running = false;
    reader.join();
    // Proves that the reader held a document at least once. Without that the loop would have
    // tested nothing.
    EXPECT_GT (reads.load(), 0);
    EXPECT_NE (app->getDocument(), nullptr);
}

TEST_F (ApplicationTest, anOscSetupFailureShowsItsBoxOnTheMessageThread)
{
    start();
    auto* document = app->getDocument();
    ASSERT_NE (document, nullptr);
    document->setOscHostname ("127.0.0.1");
    document->setOscEnabled (true);
    // Above 65535, the highest UDP port number, so setting up the client has to fail.
    document->setOscPortNumber (70000);
    GestureConfig config (handLeft, opennessOpen, gesturePositionX);
    config.channel = GestureConfig::oscChannel;
    document->gestureConfigChanged (config);
    // Lets any messages the changes have posted be handled before the gesture arrives.
    vimo::test::pumpMessages (20);

    std::thread gestureThread ([this] { app->getOscOutputPort()->processGesture (0x211, 0.5); });
    // Nothing pumps messages during this join. If the port waited for the message thread to show
    // its box, the two would block each other.
    gestureThread.join();

    juce::String title;
    EXPECT_TRUE (vimo::test::pumpMessagesUntil (
        [&]
        {
            // Polled rather than queued, because the box appears at some later turn of the loop.
            // The name is read first, then the box is closed.
            if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            {
                title = modal->getName();
                modal->exitModalState (0);
            }
            return title.isNotEmpty();
        }));
    EXPECT_EQ (title, "OSC client setup failed");
}

TEST_F (ApplicationTest, swipesPageTheQuickStartOnlyWhileItShows)
{
    start();
    auto* window = app->getQuickStartWindow();
    auto* page = dynamic_cast<QuickStartComponent*> (window->getPage());
    ASSERT_NE (page, nullptr);

    window->setVisible (false);
    // The window is hidden, so this swipe must be dropped, not saved up for when the window shows
    // again.
    VimoApplication::swipeDetected (0x40);
    vimo::test::pumpMessages (20);
    EXPECT_EQ (page->getCurrentStep(), 0);

    VimoDialog::showDialog (window);
    // The test counts 0x40 as a step forward and 0x30 as a step back, so from step 0 the result is
    // 0 + 1 + 1 - 1 = 1.
    VimoApplication::swipeDetected (0x40);
    VimoApplication::swipeDetected (0x40);
    VimoApplication::swipeDetected (0x30);
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return page->getCurrentStep() == 1; }));
}

TEST_F (ApplicationTest, aModalBoxStillOpenAtQuitIsDismissedBeforeShutdown)
{
    start();
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Left open", "at quit");
    vimo::test::pumpMessages (20);
    // Makes sure a box really is open, or the check after shutdown would pass for nothing.
    ASSERT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    stop();
    // No messages are pumped in between, so stop() itself has to see the box gone.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (ApplicationTest, keyMappingsSurviveARestart)
{
    start();
    auto* keys = commandManager->getKeyMappings();
    const juce::KeyPress ctrlM ('m', juce::ModifierKeys::commandModifier, 0);
    keys->addKeyPress (CommandIDs::showGridLines, ctrlM);
    // Shutdown is what stores the mappings. The command manager is gone afterwards, and the key
    // mappings pointer with it.
    stop();

    app.reset();
    app = std::make_unique<RecordingApplication>();
    start();
    // A new manager with new mappings, so the key can be known only from the settings. An unmapped
    // key would give 0.
    EXPECT_EQ (commandManager->getKeyMappings()->findCommandForKeyPress (ctrlM), CommandIDs::showGridLines);
}

TEST_F (ApplicationTest, viewCommandsToggleTheWindowAndItsTicks)
{
    start();
    auto* window = app->getMainWindow();
    juce::ApplicationCommandInfo info (CommandIDs::showGridLines);

    const bool before = window->isGridLinesVisible();
    EXPECT_TRUE (invoke (CommandIDs::showGridLines));
    EXPECT_NE (window->isGridLinesVisible(), before);
    app->getCommandInfo (CommandIDs::showGridLines, info);
    // The tick must follow the state after the toggle, which is the opposite of the one before it.
    EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0, ! before);

    EXPECT_TRUE (invoke (CommandIDs::showWindow));
    // Hiding works here because the quick start of a first launch is still on screen; as the only
    // visible window, the main window would stay.
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (invoke (CommandIDs::showWindow));
    EXPECT_TRUE (window->isVisible());

    // An identifier outside the application's commands: perform has to report it as not handled.
    juce::ApplicationCommandTarget::InvocationInfo unknown (0x60001);
    EXPECT_FALSE (app->perform (unknown));
}

// The menus' items in order ("-" for a separator). With no menu bar of the
// system, the application menu's items close "File" and "Help".
TEST_F (ApplicationTest, menusListTheirCommandsInOrderAndOpenRecentIsEnabledWhenEmpty)
{
    start();
    auto* window = app->getMainWindow();
    EXPECT_EQ (window->getMenuBarNames(), juce::StringArray ({"File", "Edit", "View", "Help"}));

    const juce::StringArray expected[] = {
        {"New", "-", "Open...", "Open Recent", "-", "Save", "Save As...", "-", "Document Settings...", "OSC Paths...",
         "-", "Preferences...", "-", "Exit"},
        {"Undo", "Redo"},
        {"Show Window", "-", "Use Compact Configuration", "-", "Show Gestures Legend", "Show Configuration Panel",
         "Show Configuration Legend", "Show Grid Lines", "Show Data Input", "Show Data Output",
         "Show Background Hands"},
        {"VIMO Help", "VIMO Quick Start", "VIMO Release Notes", "-", "Online Tutorials", "Visit the VIMO Website",
         "Report an Issue", "-", "About VIMO"},
    };
    for (int index = 0; index < 4; ++index)
    {
        juce::StringArray texts;
        const auto menu = window->getMenuForIndex (index, window->getMenuBarNames()[index]);
        // The iterator does not descend into submenus by default, so Open Recent counts as one
        // entry whatever it contains.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            texts.add (item.isSeparator ? juce::String ("-") : item.text);
            if (item.text == "Open Recent")
            {
                ASSERT_NE (item.subMenu, nullptr);
                // The settings folder is fresh, so there are no recent files to list.
                EXPECT_EQ (item.subMenu->getNumItems(), 0);
                // JUCE greys out an empty submenu unless told otherwise, so this state does not
                // come about by itself.
                EXPECT_TRUE (item.isEnabled);
            }
            else if (! item.isSeparator)
            {
                // An item bound to the command manager takes its shortcut, tick and enabled state
                // from there. Separators and the submenu have no command.
                EXPECT_EQ (item.commandManager, commandManager) << item.text;
            }
        }
        EXPECT_EQ (texts, expected[index]) << index;
    }
}

TEST_F (ApplicationTest, saveUndoAndRedoFollowTheDocumentAndTheTitleMarksChanges)
{
    start();
    // Asks the application afresh on each call, so it reports the state of the moment. The flag
    // marks a disabled command, hence the comparison with 0.
    auto isActive = [&] (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        app->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };
    auto* document = app->getDocument();
    EXPECT_FALSE (isActive (CommandIDs::saveDocument));
    EXPECT_FALSE (isActive (CommandIDs::undo));

    document->setOscPath (0x211, "/moved");
    EXPECT_TRUE (isActive (CommandIDs::saveDocument));
    EXPECT_TRUE (isActive (CommandIDs::undo));
    EXPECT_FALSE (isActive (CommandIDs::redo));
    // The commands reflect the change at once, while the title follows by a message.
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return app->getMainWindow()->getName() == "VIMO - Untitled *"; }))
        << app->getMainWindow()->getName();

    EXPECT_TRUE (invoke (CommandIDs::undo));
    EXPECT_EQ (document->getOscPath (0x211), getDefaultOscPath (0x211));
    EXPECT_TRUE (isActive (CommandIDs::redo));
    EXPECT_TRUE (invoke (CommandIDs::redo));
    EXPECT_EQ (document->getOscPath (0x211), "/moved");
}

TEST_F (ApplicationTest, fullScreenKeepsTheWindowedStateAndGreysShowWindow)
{
    start();
    auto* window = app->getMainWindow();
    // Distinct bounds, so that the saved state can be recognised as this window's own.
    window->setBounds (80, 90, 700, 500);
    const auto windowed = window->getWindowStateAsString();
    auto* settings = getGlobalProperties();

    auto showWindowActive = [&]
    {
        juce::ApplicationCommandInfo info (CommandIDs::showWindow);
        app->getCommandInfo (CommandIDs::showWindow, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };

    MacFullScreen fullScreen (window->getPeer()->getNativeHandle());
    fullScreen.setFullScreen (true);
    // The windowed bounds are kept under a key of their own while full screen lasts, since the
    // window's current bounds no longer show them.
    EXPECT_EQ (settings->getValue ("mainWindowLastNonFullscreenState"), windowed);
    EXPECT_FALSE (showWindowActive());

    fullScreen.setFullScreen (false);
    // Removed on return, so the presence of the key itself tells that the window is in full
    // screen.
    EXPECT_FALSE (settings->containsKey ("mainWindowLastNonFullscreenState"));
    EXPECT_TRUE (showWindowActive());
}

// These functions are static and are called here with no application object in existence.
TEST (ApplicationPages, helpPagesAreProperFileUrlsBesideTheProgram)
{
    const auto url = VimoApplication::getHelpPageUrl();
    // Three slashes: an empty host followed by an absolute path. With two, the first folder would
    // be read as a host name.
    EXPECT_TRUE (url.startsWith ("file:///")) << url;
    EXPECT_TRUE (url.endsWith ("/resources/index.html")) << url;
    EXPECT_TRUE (VimoApplication::getReleaseNotesPageUrl().endsWith ("/resources/release_notes.html"));
    EXPECT_EQ (url, helpPageLocation);
    EXPECT_EQ (VimoApplication::getReleaseNotesPageUrl(), releaseNotesPageLocation);
    // Converts the URL back to a file, which also shows that special characters in the program's
    // path are escaped properly.
    EXPECT_EQ (juce::URL (url).getLocalFile(), juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                   .getParentDirectory()
                                                   .getChildFile ("resources/index.html"));
}

} // namespace

namespace
{
using namespace vimo;

TEST_F (ApplicationTest, noKeyOrButtonLeavesVimoWithoutAVisibleWindow)
{
    start();
    auto* main = app->getMainWindow();
    auto* quickStart = app->getQuickStartWindow();
    // The steps below depend on two windows being visible, so the test cannot go on without this
    // one.
    ASSERT_TRUE (quickStart->isVisible());

    // "Show Window" hides the main window while the quick start stays up.
    EXPECT_TRUE (invoke (CommandIDs::showWindow));
    EXPECT_FALSE (main->isVisible());

    // Closing that last dialog brings the main window back.
    quickStart->closeButtonPressed();
    EXPECT_FALSE (quickStart->isVisible());
    EXPECT_TRUE (main->isVisible());

    // Alone on screen, "Show Window" keeps the main window shown.
    EXPECT_TRUE (invoke (CommandIDs::showWindow));
    EXPECT_TRUE (main->isVisible());

    // Ctrl+W in a dialog hides that dialog only.
    VimoDialog::showDialog (app->getAboutWindow());
    // The key is handed straight to the dialog, which needs no keyboard focus. On Linux, JUCE's
    // command modifier is Ctrl.
    EXPECT_TRUE (app->getAboutWindow()->keyPressed (juce::KeyPress::createFromDescription ("command + W"), nullptr));
    // The dialog hides by a later message, so the result has to be waited for.
    EXPECT_TRUE (vimo::test::pumpMessagesUntil ([&] { return ! app->getAboutWindow()->isVisible(); }));
    EXPECT_TRUE (main->isVisible());
}

TEST_F (ApplicationTest, aColourPopupOrFileChooserOpenAtQuitIsDismissedBeforeShutdown)
{
    start();
    auto* page = dynamic_cast<SettingsComponent*> (app->getDocumentSettingsWindow()->getPage());
    ASSERT_NE (page, nullptr);
    VimoDialog::showDialog (app->getDocumentSettingsWindow());
    page->positiveEditor->showPopup();
    // triggerClick only posts the click, so the chooser does not open until messages are pumped.
    // The colour popup is still up, so two kinds of window are open at once.
    page->browseButton.triggerClick();
    vimo::test::pumpMessages (50);
    ASSERT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    stop();
    // Gives components that are deleted by a message the time to go before the desktop is
    // searched.
    vimo::test::pumpMessages (20);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    auto& desktop = juce::Desktop::getInstance();
    // Searches the top-level windows too, because one could stay on screen after it has stopped
    // being modal.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        EXPECT_EQ (dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)), nullptr);
        EXPECT_EQ (dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)), nullptr);
    }
}

} // namespace
