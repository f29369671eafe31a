/*
 * Times saving and loading a VimoDocument that carries a large background image and a changed
 * configuration in each gesture slot. Both cases build the same BenchDocument before the timed
 * loop; it leaves a saved temporary file, which one case overwrites and the other reads.
 */
#include "engine/VimoDocument.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A full-HD background with enough detail that the JPEG coder has real work.
juce::Image makeBackground()
{
    juce::Image image (juce::Image::RGB, 1920, 1080, false);
    // The fixed seed draws the same picture in each run, so times and file sizes stay comparable.
    juce::Random random (42);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, 1920, 1080, false));
    g.fillAll();
    for (int i = 0; i < 400; ++i)
    {
        g.setColour (juce::Colour (random.nextInt()).withAlpha (0.5f));
        g.fillEllipse ((float)random.nextInt (1920), (float)random.nextInt (1080), 120.0f, 80.0f);
    }
    return image;
}

struct BenchDocument
{
    BenchDocument()
    {
        document.setBackgroundImage (makeBackground());
        for (int slot = 0; slot < vimo::numGestureSlots; ++slot)
        {
            auto config = document.getGestureConfig (vimo::getGestureIdForSlot (slot));
            config.midicc = slot;
            document.gestureConfigChanged (config);
        }
        file = juce::File::createTempFile (".vimo");
        // The load case needs this file to exist before its loop starts.
        document.saveDocument (file);
    }
    ~BenchDocument() { file.deleteFile(); }

    // Declared first, so JUCE is initialised before the document is built and shut down after it
    // is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    vimo::VimoDocument document;
    juce::File file;
};

void saveDocumentWithFullHdBackground (benchmark::State& state)
{
    BenchDocument bench;
    for (auto _ : state)
        benchmark::DoNotOptimize (bench.document.saveDocument (bench.file).wasOk());
    state.counters["fileBytes"] = (double)bench.file.getSize();
}
BENCHMARK (saveDocumentWithFullHdBackground)->Unit (benchmark::kMillisecond);

void loadDocumentWithFullHdBackground (benchmark::State& state)
{
    BenchDocument bench;
    for (auto _ : state)
    {
        // A fresh document per pass keeps state from an earlier load out; its construction and
        // destruction are timed too.
        auto loaded = std::make_unique<vimo::VimoDocument>();
        if (! loaded->loadDocument (bench.file).wasOk() || ! loaded->getBackgroundImage().isValid())
            state.SkipWithError ("the background did not load");
    }
}
BENCHMARK (loadDocumentWithFullHdBackground)->Unit (benchmark::kMillisecond);
} // namespace
