// What one document change costs the main window content: every row reset
// and shown again from the document's forty configurations.
#include "engine/AccessPoints.h"
#include "engine/GestureQueue.h"
#include "engine/VimoDocument.h"
#include "ui/MainComponent.h"

#include <benchmark/benchmark.h>

namespace
{
// The document is registered and filled before the content is built, so this set-up never
// refreshes the content's rows. Teardown runs the other way: the content goes first, while the
// document and queue it was built on still exist, and only then is the registration reset.
struct BenchContent
{
    BenchContent()
    {
        vimo::AccessPoints::setDocument (&document);
        for (int slot = 0; slot < vimo::numGestureSlots; ++slot)
        {
            auto config = document.getGestureConfig (vimo::getGestureIdForSlot (slot));
            config.midicc = slot;
            // Channels run from 1 to 18 and then repeat: slot 17 gets 18, slot 18 gets 1 again.
            // The varied values keep the rows from all showing the same configuration.
            config.channel = (std::uint32_t) (1 + slot % 18);
            config.offset = slot - 20;
            config.rest = slot % 3 == 0 ? 101 : 10;
            config.scale = slot % 2 == 0 ? 1.0 : 2.0;
            document.gestureConfigChanged (config);
        }
        content = std::make_unique<vimo::MainComponent> (queue);
    }
    ~BenchContent()
    {
        content.reset();
        vimo::AccessPoints::reset();
    }

    vimo::VimoDocument document;
    vimo::GestureQueue queue;
    std::unique_ptr<vimo::MainComponent> content;
};

void documentChangeRefreshesAllTenRows (benchmark::State& state)
{
    BenchContent bench;
    for (auto _ : state)
    {
        bench.content->documentChanged (&bench.document);
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = vimo::MainComponent::numRows;
}
BENCHMARK (documentChangeRefreshesAllTenRows)->Unit (benchmark::kMillisecond);

// The rows' layout switch, for scale: all ten rows to compact one-hand and back.
void layoutSwitchOfAllTenRows (benchmark::State& state)
{
    BenchContent bench;
    bool compact = false;
    for (auto _ : state)
    {
        // Flipped before the loop, so the first pass goes to compact and the next one back. Each
        // iteration times one direction only, and the reported figure averages the two.
        compact = ! compact;
        for (const auto& info : vimo::MainComponent::rowInfos)
            bench.content->getRow (info.type)->setCompact (compact, compact ? 1 : 0);
    }
}
BENCHMARK (layoutSwitchOfAllTenRows)->Unit (benchmark::kMillisecond);
} // namespace
