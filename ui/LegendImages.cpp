/*
 * Prepares an image for each gesture kind and size with the legend picture centred in it, then
 * looks one up by cell size while painting. create() stores them kind by kind, with the sizes in
 * legendSizes order, and pick() computes the same index, so the two must change together. Before
 * create() and after release() the slots hold null images, and pick() answers with the shared
 * empty one.
 */
#include "ui/LegendImages.h"

#include "ui/LiveViewArtwork.h"

namespace vimo
{

namespace
{
int sizeIndex (int size) noexcept
{
    for (int i = 0; i < LegendImages::numSizes; ++i)
        if (LiveViewArtwork::legendSizes[i] == size)
            return i;
    return -1;
}

// pick() returns a reference, so its empty result needs an object that outlives the call.
const juce::Image noImage;
} // namespace

bool LegendImages::create (const juce::ImageType& type, const std::atomic<bool>* stop)
{
    for (int kind = 1; kind <= 10; ++kind)
    {
        for (int i = 0; i < numSizes; ++i)
        {
            if (stop != nullptr && stop->load())
                return false;
            const int size = LiveViewArtwork::legendSizes[i];
            juce::Image image (juce::Image::ARGB, size, size, true, type);
            if (image.isValid())
            {
                const auto picture = LiveViewArtwork::getLegendPicture (kind << 8, size);
                if (picture.isValid())
                {
                    juce::Graphics g (image);
                    g.drawImageAt (picture, (size - picture.getWidth()) / 2, (size - picture.getHeight()) / 2);
                }
            }
            // Kind 3 at size 175 goes to slot (3 - 1) * 5 + 2 = 12.
            images[(size_t)((kind - 1) * numSizes + i)] = image;
        }
    }
    return true;
}

void LegendImages::release()
{
    for (auto& image : images)
        image = {};
}

bool LegendImages::hasImages() const noexcept
{
    for (const auto& image : images)
        if (image.isValid())
            return true;
    return false;
}

int LegendImages::sizeFor (int w, int h) noexcept
{
    // A cell of 200 x 100 leaves 180 x 90, so 88 is chosen.
    const int iw = juce::jmax (0, w - 2 * (w / 20));
    const int ih = juce::jmax (0, h - 2 * (h / 20));
    for (int size : {700, 350, 175, 88})
        if (size <= iw && size <= ih)
            return size;
    return 40;
}

const juce::Image& LegendImages::pick (int kind, int w, int h) const noexcept
{
    const int n = kind >> 8;
    const int i = sizeIndex (sizeFor (w, h));
    if (n < 1 || n > 10 || (kind & 0xff) != 0 || i < 0)
        return noImage;
    // sizeFor() answers 40 even for a smaller cell, so the image is measured against the cell
    // again: 30 x 30 gets noImage.
    const auto& image = images[(size_t)((n - 1) * numSizes + i)];
    if (! image.isValid() || image.getWidth() > w || image.getHeight() > h)
        return noImage;
    return image;
}

} // namespace vimo
