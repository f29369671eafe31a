// The document settings page: opening it, refreshing it after a document
// change, and taking a large background picture through "Browse...".
#include "app/SettingsComponent.h"
#include "engine/AccessPoints.h"
#include "engine/ImageDecoder.h"
#include "engine/VimoDocument.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vimo;

// Makes its document the one AccessPoints hands out for as long as it lives. The destructor's body
// clears that pointer before the members go, so it never refers to a destroyed document.
struct CurrentDocument
{
    CurrentDocument() { AccessPoints::setDocument (&document); }
    ~CurrentDocument() { AccessPoints::setDocument (nullptr); }

    // Every control has something to show, and it differs between the two variants.
    void vary (int variant)
    {
        // Only the parity of the variant counts: 1 and 3 give the same values, while two
        // consecutive variants differ in each setting made here.
        document.setMidiOutputName (variant % 2 == 0 ? "Synth A" : "Synth B");
        document.setMidiDecimation (10 + variant % 2);
        document.setOscHostname (variant % 2 == 0 ? "stage.local" : "10.0.0.7");
        document.setOscPortNumber (9000 + variant % 2);
        document.setSmoothing (20 + variant % 2);
        document.setColours (juce::Colour (0xff102030u + (juce::uint32) (variant % 2)), juce::Colours::red,
                             juce::Colours::grey);
        document.setLeftHandBoundaries (0, 200.0 + variant % 2, 100, 300, 0, 250, 0, 1, 0, 3, 0, 1);
    }

    // Declared before the document, so JUCE is initialised before the document is built and shut
    // down after it is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    VimoDocument document;
};

// Holds both output names that vary can set.
const juce::StringArray devices{"Null Device", "Synth A", "Synth B", "VIMO"};

void openDocumentSettings (benchmark::State& state)
{
    CurrentDocument current;
    current.vary (0);
    for (auto _ : state)
    {
        // The page is built and destroyed inside the timed loop, so both costs are part of the
        // result.
        SettingsComponent page;
        page.setMidiOutputDevices (devices);
        page.updateFromDocument (&current.document);
        benchmark::DoNotOptimize (page.midiOutput.getSelectedItemIndex());
    }
}
BENCHMARK (openDocumentSettings)->Unit (benchmark::kMillisecond);

void refreshDocumentSettingsAfterAChange (benchmark::State& state)
{
    CurrentDocument current;
    SettingsComponent page;
    page.setMidiOutputDevices (devices);
    int variant = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The increment comes first, so the first refresh uses variant 1 and each later one meets
        // values that differ from those the page already shows.
        current.vary (++variant);
        state.ResumeTiming();
        page.updateFromDocument (&current.document);
    }
    // The sliders' and colours' reports, posted by the refreshes, go nowhere now.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
BENCHMARK (refreshDocumentSettingsAfterAChange)->Unit (benchmark::kMicrosecond);

// Writes a gradient with noise in the blue channel, from 128 to 151, which keeps the PNG from
// compressing to almost nothing. The fixed seed gives the same pixels in each run. The stream is
// closed when the function returns, before the caller reads the file.
juce::File writePicture (int side)
{
    juce::Image picture (juce::Image::RGB, side, side, false);
    juce::Random random (7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) (x * 255 / side), (juce::uint8) (y * 255 / side),
                                              (juce::uint8) (128 + random.nextInt (24))));
    auto file = juce::File::createTempFile (".png");
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
    return file;
}

// Through the page, as "Browse..." hands it over; beside it the framework's own
// PNG loader on the same file, the baseline for the checked reader.
void browseA4096PixelBackground (benchmark::State& state)
{
    CurrentDocument current;
    SettingsComponent page;
    const auto file = writePicture (4096);
    double pageTicks = 0, frameworkTicks = 0;
    for (auto _ : state)
    {
        // The benchmark's own time covers both loaders; the three tick readings split it into the
        // page's share and the framework's.
        const auto t0 = juce::Time::getHighResolutionTicks();
        benchmark::DoNotOptimize (page.chooseBackgroundImage (file));
        const auto t1 = juce::Time::getHighResolutionTicks();
        benchmark::DoNotOptimize (juce::ImageFileFormat::loadFrom (file).getWidth());
        const auto t2 = juce::Time::getHighResolutionTicks();
        pageTicks += (double)(t1 - t0);
        frameworkTicks += (double)(t2 - t1);
    }
    const double perMs = (double)juce::Time::getHighResolutionTicksPerSecond() / 1000.0;
    const auto n = (double)state.iterations();
    state.counters["pageMs"] = pageTicks / perMs / n;
    state.counters["frameworkLoaderMs"] = frameworkTicks / perMs / n;
    // Both sums cover the same iterations, so their number cancels out; 1.5 would mean the page
    // takes half as long again as the framework.
    state.counters["pageOverFramework"] = pageTicks / frameworkTicks;
    state.counters["fileMB"] = (double)file.getSize() / 1.0e6;
    // Deleted only here because the size counter above still needs the file.
    file.deleteFile();
}
BENCHMARK (browseA4096PixelBackground)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

BENCHMARK_MAIN();
