#pragma once

#include "engine/GestureConfig.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace vimo
{

class VimoDocument;

// Replaces one gesture's configuration. Undoing the first configuration of a
// gesture leaves it in place: there is nothing to go back to.
class GestureConfigChangedAction : public juce::UndoableAction
{
public:
    // Message thread, with or without the document's write lock.
    GestureConfigChangedAction (VimoDocument& document, const GestureConfig& newConfig,
                                std::optional<GestureConfig> previousConfig);

    // Message thread; take the document's write lock, notify after releasing it.
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }

private:
    VimoDocument& document;
    const GestureConfig newConfig;
    const std::optional<GestureConfig> previousConfig;
};

} // namespace vimo
