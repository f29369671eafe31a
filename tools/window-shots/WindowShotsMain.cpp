// Photographs each auxiliary window: shows one page at a time in its dialog,
// waits for it to paint (the web view loads in a child process) and asks the
// X server's "import" for the window's pixels.
// Usage: vimo_window_shots <output folder>
#include "app/AboutComponent.h"
#include "app/HelpBrowserComponent.h"
#include "app/OscPathsComponent.h"
#include "app/PreferencesComponent.h"
#include "app/QuickStartComponent.h"
#include "app/SettingsComponent.h"
#include "app/VimoApplication.h"
#include "app/VimoDialog.h"
#include "app/VimoLookAndFeel.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <set>

namespace
{
using namespace vimo;

// A page and how to photograph it. The name becomes the file name and the title the window's name.
// waitMs is the delay before the first picture and also sets how long retakes may go on.
struct Shot
{
    juce::String name, title;
    // Called only when the shot's turn comes, so just one page exists at a time.
    std::function<juce::Component*()> makePage;
    int width, height, waitMs;
};

// Works through the shots as a chain on the message thread: next() opens a dialog and starts the
// timer, timerCallback() takes the picture, closes the dialog and calls next() again. Waiting by
// timer instead of sleeping keeps the message loop running, and without that loop the page could
// not paint. index names the current shot in both methods.
class WindowShots : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "VIMO window shots"; }
    const juce::String getApplicationVersion() override { return "1.3.0"; }

    void initialise (const juce::String& commandLine) override
    {
        // The whole command line is one path, so a folder with spaces works with or without
        // quotes. juce::File expects a full path here.
        output = juce::File (commandLine.trim().unquoted());
        output.createDirectory();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        const auto demo = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getSiblingFile ("resources")
                              .getChildFile ("Demo.vimo");
        // Without the demo file the pages show the document as it was constructed; that is not
        // counted as a failure.
        if (demo.existsAsFile())
            document.loadDocument (demo);
        AccessPoints::setDocument (&document);

        // Captured by value below, because the lambdas run long after this method has returned.
        const auto help = VimoApplication::getHelpPageUrl();
        shots = {
            {"about", "About VIMO", [] { return new AboutComponent(); }, 0, 0, 600},
            {"preferences", "Preferences", [] { return new PreferencesComponent(); }, 0, 0, 600},
            {"document-settings", "Document Settings",
             [this]
             {
                 // The device names are fixed instead of being asked from the system, and they are
                 // set before the page reads the document.
                 auto* page = new SettingsComponent();
                 page->setMidiOutputDevices ({"Null Device", "VIMO"});
                 page->updateFromDocument (&document);
                 return page;
             },
             0, 0, 800},
            {"osc-paths", "OSC Paths", [] { return new OscPathsComponent(); }, 0, 0, 600},
            {"help", "VIMO Help", [help] { return new HelpBrowserComponent (help); }, 720, 710, 5000},
            {"help-without-webkit", "VIMO Help", [help] { return new HelpBrowserComponent (help, false); }, 720, 710,
             600},
            {"quick-start", "VIMO Quick Start", [] { return new QuickStartComponent(); }, 0, 0, 800},
            {"release-notes", "VIMO Release Notes",
             [] { return new HelpBrowserComponent (VimoApplication::getReleaseNotesPageUrl()); }, 580, 600, 5000},
        };
        next();
    }

    void shutdown() override
    {
        // The dialog goes first, while the document and the look-and-feel that its page may use
        // are still registered.
        dialog.reset();
        AccessPoints::setDocument (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

private:
    void next()
    {
        if (index >= (int)shots.size())
        {
            // The number of missing pictures becomes the exit code, so 0 means that none failed.
            setApplicationReturnValue (failures);
            quit();
            return;
        }
        const auto& shot = shots[(size_t)index];
        dialog =
            std::make_unique<VimoDialog> (shot.makePage(), nullptr, shot.width, shot.height,
                                          juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
        dialog->setName (shot.title);
        dialog->setTopLeftPosition (40, 40);
        VimoDialog::showDialog (dialog.get());
        // A blank picture is taken again for up to six times the first wait
        // more, which keeps all shots within the script's timeout.
        retakeUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32)shot.waitMs * 7;
        // With a wait of 600 ms the first picture comes after 600 ms, and retakes may start until
        // 4200 ms after the window was shown.
        startTimer (shot.waitMs);
    }

    // Fewer than 16 colours: a page that painted nothing yet.
    static bool showsAPage (const juce::File& file)
    {
        // A file that cannot be read gives an image of zero width and height, so the loops do not
        // run and the answer is false.
        const auto image = juce::ImageFileFormat::loadFrom (file);
        std::set<juce::uint32> colours;
        for (int y = 0; y < image.getHeight() && colours.size() < 16; ++y)
            for (int x = 0; x < image.getWidth() && colours.size() < 16; ++x)
                colours.insert (image.getPixelAt (x, y).getARGB());
        return colours.size() >= 16;
    }

    void timerCallback() override
    {
        // JUCE timers repeat until stopped. Each callback takes one picture, and a retake or the
        // next shot starts the timer again.
        stopTimer();
        const auto& shot = shots[(size_t)index];
        const auto file = output.getChildFile (shot.name + ".png");
        // On X11 the native handle is the window's id, which import accepts as a hex number with
        // 0x in front.
        const auto id = juce::String::toHexString ((juce::pointer_sized_int)dialog->getWindowHandle());
        juce::ChildProcess import;
        juce::StringArray arguments;
        arguments.addArray ({juce::String ("import"), juce::String ("-window"), "0x" + id, file.getFullPathName()});
        // The order matters: the exit code means something only once the process has finished,
        // which may take up to 20 seconds. Any failure here is counted and the shot is not tried
        // again.
        if (! import.start (arguments) || ! import.waitForProcessToFinish (20000) || import.getExitCode() != 0 ||
            ! file.existsAsFile())
        {
            std::fprintf (stderr, "no picture of %s\n", shot.name.toRawUTF8());
            ++failures;
        }
        else if (! showsAPage (file) && juce::Time::getMillisecondCounter() < retakeUntilMs)
        {
            // On a busy machine the web view's child process may take longer to paint.
            startTimer (250);
            // Leaves the dialog open and index unchanged, so the next callback photographs the
            // same window over the old file. After the deadline the last picture is kept, and the
            // run moves on.
            return;
        }
        dialog->closeButtonPressed();
        dialog.reset();
        ++index;
        next();
    }

    // Declared before the dialog, so it is destroyed after it.
    VimoLookAndFeel lookAndFeel;
    VimoDocument document;
    juce::File output;
    std::vector<Shot> shots;
    std::unique_ptr<VimoDialog> dialog;
    int index = 0, failures = 0;
    juce::uint32 retakeUntilMs = 0;
};
} // namespace

START_JUCE_APPLICATION (WindowShots)
