#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vimo
{

// Smooths a hand's pose code (0x10 open, 0x20 closed, 0 none) over the last
// few frames, so that one odd frame does not flip the pose.
class OpennessFilter
{
public:
    static constexpr int maxLength = 20;
    static constexpr int defaultLength = 4;

    OpennessFilter() = default;

    // Device thread; takes the filter's lock shared. Every used item and the result become the code.
    void fill (int code);

    // Device thread; takes the filter's lock shared.
    void add (int code);

    // Device thread; takes the filter's lock shared.
    int getResult() const;

    // Message thread; takes the filter's lock exclusively. Clamped to
    // 1..maxLength; keeps the current result.
    void setLength (int newLength);

    int getLength() const;

private:
    void fillUnlocked (int code) noexcept;

    mutable juce::ReadWriteLock lock;
    int length = defaultLength;
    int position = 0;
    std::array<int, maxLength> items{};
    int result = 0;
};

} // namespace vimo
