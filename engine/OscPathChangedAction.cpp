/*
 * Applies or takes back one path edit through storeOscPath under the write lock, and notifies the
 * document only when the stored text really changed.
 */
#include "engine/OscPathChangedAction.h"

#include "engine/VimoDocument.h"

namespace vimo
{

OscPathChangedAction::OscPathChangedAction (VimoDocument& d, GestureId gesture, const juce::String& path,
                                            const juce::String& previous)
    : document (d), id (gesture), newPath (path), previousPath (previous)
{
}

bool OscPathChangedAction::perform()
{
    {
        const juce::ScopedWriteLock writer (document.lock);
        changedPath = document.storeOscPath (id, newPath);
    }

    if (changedPath)
        document.notifyUndoableChange();

    return true;
}

bool OscPathChangedAction::undo()
{
    if (changedPath)
    {
        {
            const juce::ScopedWriteLock writer (document.lock);
            // storeOscPath normalises here too, so an empty previous path comes back as the
            // default path.
            document.storeOscPath (id, previousPath);
        }
        document.notifyUndoableChange();
    }

    return true;
}

} // namespace vimo
