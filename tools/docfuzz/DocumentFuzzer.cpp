// Feeds arbitrary bytes to the document reader. Nothing may crash, and a
// document that loads must write out and load again to the same tree.

#include "engine/VimoDocument.h"
#include "engine/VimoFileFormat.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    static int runs = 0;

    {
        vimo::VimoDocument document;
        if (vimo::VimoFileFormat::readBytes (document, data, size).wasOk())
        {
            const auto written = vimo::VimoFileFormat::createXml (document)->toString();
            vimo::VimoDocument again;
            if (vimo::VimoFileFormat::readText (again, written).failed())
                std::abort();
            if (vimo::VimoFileFormat::createXml (again)->toString() != written)
                std::abort();
        }
    }

    // The documents post change messages to themselves; deliver them now and
    // then so the queue does not grow without end.
    if (++runs % 256 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return 0;
}
