/*
 * Keeps the latest codes in a ring and rounds their average to one pose; add replaces the oldest
 * code, while fill and setLength make all used items agree with the result.
 */
#include "engine/OpennessFilter.h"

#include <cmath>

namespace vimo
{

void OpennessFilter::fill (int code)
{
    const juce::ScopedReadLock sl (lock);
    fillUnlocked (code);
}

void OpennessFilter::fillUnlocked (int code) noexcept
{
    for (int i = 0; i < length; ++i)
        items[(size_t)i] = code;
    result = code;
}

void OpennessFilter::add (int code)
{
    const juce::ScopedReadLock sl (lock);

    items[(size_t)position] = code;
    position = (position + 1) % length;

    int sum = 0;
    for (int i = 0; i < length; ++i)
        sum += items[(size_t)i] >> 4;

    // Halves away from zero: two open and two closed read closed.
    result = (int)std::lround ((double)sum / length) << 4;
}

int OpennessFilter::getResult() const
{
    const juce::ScopedReadLock sl (lock);
    return result;
}

void OpennessFilter::setLength (int newLength)
{
    const juce::ScopedWriteLock sl (lock);
    length = juce::jlimit (1, maxLength, newLength);
    // The old position could lie beyond a shortened length.
    position = 0;
    fillUnlocked (result);
}

int OpennessFilter::getLength() const
{
    const juce::ScopedReadLock sl (lock);
    return length;
}

} // namespace vimo
