#pragma once

#include "engine/GestureId.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vimo
{

class VimoDocument;

// Changes one gesture's OSC path. The new path is normalised when stored, so
// an edit may turn out to change nothing; then its undo changes nothing either.
class OscPathChangedAction : public juce::UndoableAction
{
public:
    // Message thread, with or without the document's write lock.
    OscPathChangedAction (VimoDocument& document, GestureId id, const juce::String& newPath,
                          const juce::String& previousPath);

    // Message thread; take the document's write lock, notify after releasing it.
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }

private:
    VimoDocument& document;
    const GestureId id;
    const juce::String newPath, previousPath;
    bool changedPath = false;
};

} // namespace vimo
