/*
 * Holds a frame's hands as a read-only sequence; indexing gives copies, so a bad index can yield
 * an invalid hand.
 */
#pragma once

#include "platform/leap/Hand.h"

#include <vector>

namespace Leap
{

class HandList
{
public:
    HandList() = default;
    explicit HandList (std::vector<Hand> handsToUse) : hands (std::move (handsToUse)) {}

    int count() const noexcept { return (int)hands.size(); }
    bool isEmpty() const noexcept { return hands.empty(); }

    // An invalid hand outside 0..count-1.
    Hand operator[] (int index) const noexcept { return index >= 0 && index < count() ? hands[(size_t)index] : Hand(); }

    // The iterators point into this list's own vector, so they must not outlive the list.
    std::vector<Hand>::const_iterator begin() const noexcept { return hands.begin(); }
    std::vector<Hand>::const_iterator end() const noexcept { return hands.end(); }

private:
    std::vector<Hand> hands;
};

} // namespace Leap
