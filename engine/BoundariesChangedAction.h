#pragma once

#include "engine/VimoDocument.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vimo
{

// Changes the twelve boundaries of one hand (1 left, 2 right).
class BoundariesChangedAction : public juce::UndoableAction
{
public:
    // Message thread, with or without the document's write lock.
    BoundariesChangedAction (VimoDocument& document, int hand, const HandBoundaries& newValues,
                             const HandBoundaries& previousValues);

    // Message thread; take the document's write lock, notify after releasing it.
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }

private:
    void store (const HandBoundaries& values);

    VimoDocument& document;
    const int hand;
    const HandBoundaries newValues, previousValues;
    const bool differs;
};

} // namespace vimo
