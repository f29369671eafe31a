/*
 * Clears all slots' paths through storeOscPath in one undoable step, takes them back by restoring
 * the saved map, and notifies only if a perform changed something.
 */
#include "engine/ResetOscPathsAction.h"

#include "engine/VimoDocument.h"

namespace vimo
{

ResetOscPathsAction::ResetOscPathsAction (VimoDocument& d, std::map<GestureId, juce::String> previous)
    : document (d), previousPaths (std::move (previous))
{
}

bool ResetOscPathsAction::perform()
{
    {
        const juce::ScopedWriteLock writer (document.lock);

        // Stays set once set, so that a redo after a real change still notifies.
        for (int slot = 0; slot < numGestureSlots; ++slot)
            if (document.storeOscPath (getGestureIdForSlot (slot), {}))
                changedPaths = true;
    }

    if (changedPaths)
        document.notifyUndoableChange();

    return true;
}

bool ResetOscPathsAction::undo()
{
    if (changedPaths)
    {
        {
            const juce::ScopedWriteLock writer (document.lock);
            // Assigned directly rather than through storeOscPath, so texts and missing entries
            // return exactly as they were.
            document.oscPaths = previousPaths;
        }
        document.notifyUndoableChange();
    }

    return true;
}

} // namespace vimo
