#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

// The column left of the mapping rows that names their lines, each label at
// the height of the rows' matching controls, in the full and compact layouts.
// Message thread; isCompact may be read on any thread.
class MidiMappingLegend : public juce::Component
{
public:
    static constexpr int width = 108;
    static constexpr int height = 239;

    struct Entry
    {
        const char* text;
        int fullY;
        int compactY;
        int focusOrder;
    };
    static constexpr int numEntries = 7;
    static const std::array<Entry, numEntries> entries;

    MidiMappingLegend();

    void setCompact (bool compact);
    bool isCompact() const noexcept { return compact.load() != 0; }

    juce::Label& getLabel (int index) { return *labels[(size_t)index]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::atomic<int> compact{0};
    std::array<std::unique_ptr<juce::Label>, numEntries> labels;
    juce::Path separator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingLegend)
};
