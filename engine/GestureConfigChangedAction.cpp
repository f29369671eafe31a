/*
 * Stores one gesture's record in the document's map, or puts the earlier one back, notifying only
 * after the inner scope has released the write lock.
 */
#include "engine/GestureConfigChangedAction.h"

#include "engine/VimoDocument.h"

namespace vimo
{

GestureConfigChangedAction::GestureConfigChangedAction (VimoDocument& d, const GestureConfig& config,
                                                        std::optional<GestureConfig> previous)
    : document (d), newConfig (config), previousConfig (std::move (previous))
{
}

bool GestureConfigChangedAction::perform()
{
    {
        const juce::ScopedWriteLock writer (document.lock);
        document.gestureConfigs[newConfig.getGestureId()] = newConfig;
    }

    // A gesture that had no configuration yet is being filled in (a load), not edited.
    if (previousConfig.has_value())
        document.notifyUndoableChange();

    return true;
}

bool GestureConfigChangedAction::undo()
{
    // With no earlier record, undo changes nothing and stays silent but still returns true,
    // because the undo manager clears its whole history when an action fails.
    if (previousConfig.has_value())
    {
        {
            const juce::ScopedWriteLock writer (document.lock);
            document.gestureConfigs[previousConfig->getGestureId()] = *previousConfig;
        }
        document.notifyUndoableChange();
    }

    return true;
}

} // namespace vimo
