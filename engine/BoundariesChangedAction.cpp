/*
 * Switches one hand's boundaries between two sets held since construction; perform and undo both
 * go through store, which writes under the lock and then notifies.
 */
#include "engine/BoundariesChangedAction.h"

namespace vimo
{

BoundariesChangedAction::BoundariesChangedAction (VimoDocument& d, int h, const HandBoundaries& values,
                                                  const HandBoundaries& previous)
    : document (d), hand (h), newValues (values), previousValues (previous), differs (values != previous)
{
}

bool BoundariesChangedAction::perform()
{
    // Equal sets write and notify nothing, yet still report success, since a false result makes
    // juce::UndoManager drop its history on undo.
    if (differs)
        store (newValues);

    return true;
}

bool BoundariesChangedAction::undo()
{
    if (differs)
        store (previousValues);

    return true;
}

void BoundariesChangedAction::store (const HandBoundaries& values)
{
    {
        const juce::ScopedWriteLock writer (document.lock);
        (hand == handRight ? document.rightBoundaries : document.leftBoundaries) = values;
    }
    document.notifyUndoableChange();
}

} // namespace vimo
