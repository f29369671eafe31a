#pragma once

#include "platform/leap/Finger.h"

#include <array>

namespace Leap
{

// At most five fingers, held inline so that copying a hand never allocates.
class FingerList
{
public:
    static constexpr int maxFingers = 5;

    FingerList() noexcept = default;

    // False (and nothing added) once five fingers are held.
    bool append (const Finger& finger) noexcept
    {
        if (numFingers >= maxFingers)
            return false;
        fingers[(size_t)numFingers++] = finger;
        return true;
    }

    int count() const noexcept { return numFingers; }
    bool isEmpty() const noexcept { return numFingers == 0; }

    // An invalid finger outside 0..count-1.
    Finger operator[] (int index) const noexcept
    {
        return index >= 0 && index < numFingers ? fingers[(size_t)index] : Finger();
    }

    FingerList extended() const noexcept
    {
        FingerList result;
        for (int i = 0; i < numFingers; ++i)
            if (fingers[(size_t)i].isExtended())
                result.append (fingers[(size_t)i]);
        return result;
    }

    const Finger* begin() const noexcept { return fingers.data(); }
    const Finger* end() const noexcept { return fingers.data() + numFingers; }

private:
    std::array<Finger, maxFingers> fingers{};
    int numFingers = 0;
};

} // namespace Leap
