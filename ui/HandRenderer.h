#pragma once

#include "ui/AtomicRectangle.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace vimo
{

// The silhouette of one hand, drawn open or closed as the hand is seen.
//
// Each pose's picture sits centred on a 2880 x 1800 canvas that is scaled to
// fill the bounds (centred, not clipped). Sampling a canvas that large down
// to the view's size costs several milliseconds a frame on a software OpenGL,
// so the picture is kept scaled to the size it is drawn at, remade only when
// that size changes, and blitted 1:1.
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
    // pose pictures; scaled copies are later made of the given image type.
    void createImages (const juce::ImageType& type);
    void releaseImages();
    bool hasImages() const noexcept { return openPose.picture.isValid() || closedPose.picture.isValid(); }

    // Render thread (or a test), before the frame's graphics context exists
    // (an OpenGL image cannot be drawn into while another context draws):
    // remakes the scaled copy of the pose to draw when its size changed.
    void prepare();
    // Render thread (or a test); no lock. Draws what prepare made.
    void draw (juce::Graphics& g) const;
    // Whether the pose's scaled copy exists; for tests.
    bool hasScaledImage (int pose) const noexcept;

    // Where a picture of this size lands when its canvas fills `area`.
    // The parts of an image whose pixels are not fully transparent, as one
    // rectangle per run of used columns in each band of `band` rows.
    static juce::RectangleList<int> findOpaqueArea (const juce::Image& image, int band);

    static juce::Rectangle<float> placePicture (juce::Rectangle<int> area, int pictureWidth,
                                                int pictureHeight) noexcept;

    const int hand;

private:
    struct Pose
    {
        juce::Image picture, scaled;
        // Where the scaled copy has pixels, in bands of rows: drawing only
        // there skips most of the transparent margin and finger gaps.
        juce::RectangleList<int> opaque;
    };

    AtomicRectangle bounds;
    std::atomic<int> openness{0};
    bool openGLImages = false; // the type of the scaled copies
    Pose openPose, closedPose;
};

} // namespace vimo
