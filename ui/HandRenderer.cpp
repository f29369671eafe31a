/*
 * Draws one hand's silhouette in two steps that share the cached copy of each pose. prepare reads
 * the current openness and bounds, resamples that pose's picture to its on-screen size and records
 * where it has pixels; draw then blits the copy, clipped to those areas. Both get the target
 * rectangle from placePicture, so their rounded sizes agree while the bounds stay put.
 * createImages must come first, as prepare does nothing without a picture.
 */
#include "ui/HandRenderer.h"

#include "engine/GestureId.h"
#include "ui/LiveViewArtwork.h"

#include <juce_opengl/juce_opengl.h>

#include <vector>

namespace vimo
{

void HandRenderer::createImages (const juce::ImageType& type)
{
    openGLImages = dynamic_cast<const juce::OpenGLImageType*> (&type) != nullptr;
    // Replacing the whole pose also drops its scaled copy and opaque area, so the next prepare
    // rebuilds them.
    openPose = {LiveViewArtwork::getHandPicture (hand, true), {}};
    closedPose = {LiveViewArtwork::getHandPicture (hand, false), {}};
}

void HandRenderer::releaseImages()
{
    openPose = {};
    closedPose = {};
}

bool HandRenderer::hasScaledImage (int pose) const noexcept
{
    return (pose == opennessOpen ? openPose : closedPose).scaled.isValid();
}

juce::Rectangle<float> HandRenderer::placePicture (juce::Rectangle<int> area, int pictureWidth,
                                                   int pictureHeight) noexcept
{
    const auto canvas = juce::Rectangle<float> (0.0f, 0.0f, (float)canvasWidth, (float)canvasHeight);
    const auto onCanvas = canvas.withSizeKeepingCentre ((float)pictureWidth, (float)pictureHeight);
    // The larger of the two ratios wins and the overflow is split evenly. For a 1440 x 600 area
    // the scale is 0.5, the canvas covers y -150 to 750, and a 1000 x 800 picture lands at (470,
    // 100), sized 500 x 400.
    const auto fill =
        juce::RectanglePlacement (juce::RectanglePlacement::fillDestination).getTransformToFit (canvas, area.toFloat());
    return onCanvas.transformedBy (fill);
}

void HandRenderer::prepare()
{
    const int pose = getOpenness();
    if (pose != opennessOpen && pose != opennessClosed)
        return;
    auto& p = pose == opennessOpen ? openPose : closedPose;
    const auto area = getBounds();
    if (! p.picture.isValid() || area.isEmpty())
        return;

    const auto placed = placePicture (area, p.picture.getWidth(), p.picture.getHeight());
    const int w = juce::roundToInt (placed.getWidth()), h = juce::roundToInt (placed.getHeight());
    if (w <= 0 || h <= 0 || (p.scaled.getWidth() == w && p.scaled.getHeight() == h))
        return;
    const auto resampled = p.picture.rescaled (w, h, juce::Graphics::highResamplingQuality);
    // Scanned before the copy into an OpenGL image, whose pixels would have to be read back from
    // the GPU.
    p.opaque = findOpaqueArea (resampled, 16);
    if (! openGLImages)
    {
        p.scaled = resampled;
        return;
    }
    // Cleared on creation because the copy below blends over what is there. If creation fails, the
    // width stays 0 and the next prepare tries again.
    p.scaled = juce::Image (juce::Image::ARGB, w, h, true, juce::OpenGLImageType());
    if (p.scaled.isValid())
    {
        juce::Graphics copy (p.scaled);
        copy.drawImageAt (resampled, 0, 0);
    }
}

void HandRenderer::draw (juce::Graphics& g) const
{
    const int pose = getOpenness();
    if (pose != opennessOpen && pose != opennessClosed)
        return;
    const auto& p = pose == opennessOpen ? openPose : closedPose;
    const auto area = getBounds();
    // The openness may have changed since prepare, and the new pose may have no copy yet.
    if (! p.scaled.isValid() || area.isEmpty())
        return;
    // A copy made for another size (the bounds moved since prepare) waits
    // for the next frame.
    const auto placed = placePicture (area, p.picture.getWidth(), p.picture.getHeight());
    if (p.scaled.getWidth() != juce::roundToInt (placed.getWidth()) ||
        p.scaled.getHeight() != juce::roundToInt (placed.getHeight()))
        return;
    const juce::Point<int> at (juce::roundToInt (placed.getX()), juce::roundToInt (placed.getY()));
    // The stored area is relative to the picture, so a copy is moved and the original stays valid
    // for later frames.
    auto opaque = p.opaque;
    opaque.offsetAll (at);
    const juce::Graphics::ScopedSaveState state (g);
    if (g.reduceClipRegion (opaque))
        g.drawImageAt (p.scaled, at.x, at.y);
}

juce::RectangleList<int> HandRenderer::findOpaqueArea (const juce::Image& image, int band)
{
    juce::RectangleList<int> area;
    // A band of zero or less would keep the loop below from ending.
    if (! image.isValid() || band <= 0)
        return area;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<char> used ((size_t)data.width);
    for (int top = 0; top < data.height; top += band)
    {
        const int bottom = juce::jmin (data.height, top + band);
        std::fill (used.begin(), used.end(), 0);
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < data.width; ++x)
                if (data.getPixelColour (x, y).getAlpha() != 0)
                    used[(size_t)x] = 1;
        for (int x = 0; x < data.width;)
        {
            if (used[(size_t)x] == 0)
            {
                ++x;
                continue;
            }
            const int start = x;
            while (x < data.width && used[(size_t)x] != 0)
                ++x;
            // Runs in a band are separated by an unused column and bands do not overlap, so no
            // merging is needed.
            area.addWithoutMerging ({start, top, x - start, bottom - top});
        }
    }
    return area;
}

} // namespace vimo
