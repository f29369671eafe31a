#include "ui/HandRenderer.h"

#include "engine/GestureId.h"
#include "ui/LiveViewArtwork.h"

namespace vimo
{

namespace
{
juce::Image makeCanvas (const juce::ImageType& type, const juce::Image& picture)
{
    juce::Image canvas (juce::Image::ARGB, HandRenderer::canvasWidth, HandRenderer::canvasHeight, true, type);
    if (canvas.isValid() && picture.isValid())
    {
        juce::Graphics g (canvas);
        g.drawImageAt (picture, (canvas.getWidth() - picture.getWidth()) / 2,
                       (canvas.getHeight() - picture.getHeight()) / 2);
    }
    return canvas;
}
} // namespace

void HandRenderer::createImages (const juce::ImageType& type)
{
    openImage = makeCanvas (type, LiveViewArtwork::getHandPicture (hand, true));
    closedImage = makeCanvas (type, LiveViewArtwork::getHandPicture (hand, false));
}

void HandRenderer::releaseImages()
{
    openImage = {};
    closedImage = {};
}

void HandRenderer::draw (juce::Graphics& g) const
{
    const int pose = getOpenness();
    const auto& image = pose == opennessOpen ? openImage : pose == opennessClosed ? closedImage : juce::Image();
    const auto area = getBounds();
    if (! image.isValid() || area.isEmpty())
        return;
    g.drawImage (image, area.toFloat(), juce::RectanglePlacement::fillDestination);
}

} // namespace vimo
