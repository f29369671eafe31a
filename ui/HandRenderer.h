#pragma once

#include "ui/AtomicRectangle.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace vimo
{

// The silhouette of one hand, drawn open or closed as the hand is seen.
class HandRenderer
{
public:
    static constexpr int canvasWidth = 2880;
    static constexpr int canvasHeight = 1800;

    explicit HandRenderer (int handNumber) noexcept : hand (handNumber) {}

    // Message thread or render thread (the view's layout); any thread reads.
    void setBounds (juce::Rectangle<int> r) noexcept { bounds.set (r); }
    juce::Rectangle<int> getBounds() const noexcept { return bounds.get(); }

    // "Gesture Handler" thread; no lock. 0x10 open, 0x20 closed, anything
    // else hides the hand.
    void setOpenness (int o) noexcept { openness.exchange (o, std::memory_order_relaxed); }
    int getOpenness() const noexcept { return openness.load (std::memory_order_relaxed); }

    // Render thread, with the view's image lock held (or a test). The two
    // pose images of the hand's canvas, of the given image type.
    void createImages (const juce::ImageType& type);
    void releaseImages();
    bool hasImages() const noexcept { return openImage.isValid() || closedImage.isValid(); }

    // Render thread (or a test); no lock. Scaled to fill the bounds, centred,
    // not clipped.
    void draw (juce::Graphics& g) const;

    const int hand;

private:
    AtomicRectangle bounds;
    std::atomic<int> openness{0};
    juce::Image openImage, closedImage;
};

} // namespace vimo
