#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>

namespace vimo
{

// An integer rectangle that one thread lays out and another draws or hit-tests:
// the four numbers live in one 64-bit atomic, so a reader never sees half a
// rectangle. Each number is kept in 16 bits, clamped to -32768..32767, which
// covers every display the view can sit on. Any thread; no lock.
class AtomicRectangle
{
public:
    void set (juce::Rectangle<int> r) noexcept
    {
        bits.store (pack (r.getX()) | pack (r.getY()) << 16 | pack (r.getWidth()) << 32 | pack (r.getHeight()) << 48,
                    std::memory_order_release);
    }

    juce::Rectangle<int> get() const noexcept
    {
        const auto b = bits.load (std::memory_order_acquire);
        return {unpack (b), unpack (b >> 16), unpack (b >> 32), unpack (b >> 48)};
    }

private:
    static std::uint64_t pack (int v) noexcept
    {
        return (std::uint64_t) (std::uint16_t) (std::int16_t)juce::jlimit (-32768, 32767, v);
    }
    static int unpack (std::uint64_t b) noexcept { return (std::int16_t) (std::uint16_t) (b & 0xffff); }

    std::atomic<std::uint64_t> bits{0};
};

} // namespace vimo
