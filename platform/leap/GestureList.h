/*
 * Holds a frame's gestures as a read-only sequence, reached by index or by range-for.
 */
#pragma once

#include "platform/leap/Gesture.h"

#include <vector>

namespace Leap
{

class GestureList
{
public:
    GestureList() = default;
    explicit GestureList (std::vector<Gesture> gesturesToUse) : gestures (std::move (gesturesToUse)) {}

    int count() const noexcept { return (int)gestures.size(); }
    bool isEmpty() const noexcept { return gestures.empty(); }

    // An invalid gesture outside 0..count-1.
    Gesture operator[] (int index) const noexcept
    {
        // The range test runs on the signed index, before the cast; -1 cast first would become a
        // huge position past the end.
        return index >= 0 && index < count() ? gestures[(size_t)index] : Gesture();
    }

    std::vector<Gesture>::const_iterator begin() const noexcept { return gestures.begin(); }
    std::vector<Gesture>::const_iterator end() const noexcept { return gestures.end(); }

private:
    std::vector<Gesture> gestures;
};

} // namespace Leap
