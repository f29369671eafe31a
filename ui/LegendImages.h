#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

namespace vimo
{

// The legend pictures of the ten gesture kinds, each prepared in five sizes
// so that a frame only ever blits one at 1:1.
class LegendImages
{
public:
    static constexpr int numSizes = 5;

    // Render thread, with the view's image lock held (or a test). A picture
    // that does not decode leaves its image transparent. Stops between two
    // pictures once *stop is set (the view is going); false then.
    bool create (const juce::ImageType& type, const std::atomic<bool>* stop = nullptr);
    void release();
    bool hasImages() const noexcept;

    // Render thread (or a test). The picture for a cell of w x h pixels, or an
    // empty image when none fits or the kind is unknown.
    const juce::Image& pick (int kind, int w, int h) const noexcept;

    // The largest of 700, 350, 175 and 88 within both sides less a twentieth
    // at each end; 40 when none is.
    static int sizeFor (int w, int h) noexcept;

private:
    std::array<juce::Image, 10 * numSizes> images;
};

} // namespace vimo
