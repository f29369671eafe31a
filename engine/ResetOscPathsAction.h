#pragma once

#include "engine/GestureId.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace vimo
{

class VimoDocument;

// Puts every OSC path back to its default; undo restores the whole map.
class ResetOscPathsAction : public juce::UndoableAction
{
public:
    // Message thread, with or without the document's write lock.
    ResetOscPathsAction (VimoDocument& document, std::map<GestureId, juce::String> previousPaths);

    // Message thread; take the document's write lock, notify after releasing it.
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }

private:
    VimoDocument& document;
    const std::map<GestureId, juce::String> previousPaths;
    bool changedPaths = false;
};

} // namespace vimo
