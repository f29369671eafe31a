/*
 * Builds the hand and chain link pictures from vector shapes in code. One left-hand outline joins
 * a palm and five tilted fingers in a single path; createHand mirrors it for the right-hand slots
 * and styles it as a filled or contour drawing. No state is kept between calls.
 */
#include "ui/HandDrawings.h"

namespace vimo
{

namespace
{
// A finger standing on (x, baseY), tilted by angle radians around its base.
void addFinger (juce::Path& hand, float x, float baseY, float width, float length, float angle)
{
    juce::Path finger;
    // Reaches half a width below baseY, so the rounded lower end is buried in the palm.
    finger.addRoundedRectangle (x - width * 0.5f, baseY - length, width, length + width * 0.5f, width * 0.5f);
    finger.applyTransform (juce::AffineTransform::rotation (angle, x, baseY));
    hand.addPath (finger);
}
} // namespace

juce::Path HandDrawings::createHandShape (bool open)
{
    juce::Path hand;
    hand.addRoundedRectangle (150.0f, 330.0f, 270.0f, 330.0f, 70.0f);

    // Little finger to index finger, left to right; the thumb on the right.
    const float lengths[] = {190.0f, 250.0f, 275.0f, 245.0f};
    const float spread[] = {-0.32f, -0.11f, 0.08f, 0.27f};
    for (int i = 0; i < 4; ++i)
    {
        // Centres fall at 185, 252, 319 and 386; the step of 67 leaves closed fingers, 66 wide,
        // one unit apart.
        const float x = 185.0f + 67.0f * (float)i;
        addFinger (hand, x, 345.0f, open ? 58.0f : 66.0f, lengths[i], open ? spread[i] : 0.0f);
    }
    addFinger (hand, 405.0f, 560.0f, 70.0f, open ? 210.0f : 170.0f, open ? 0.95f : 0.35f);
    return hand;
}

std::unique_ptr<juce::Drawable> HandDrawings::createHand (int slot, bool filled)
{
    auto shape = createHandShape (slot == 0 || slot == 3);
    // Scaling first sends the shape to negative x, then the shift brings it back: x becomes
    // canvasWidth - x, so the thumb's base at 405 lands at 190.28.
    if (slot >= 2)
        shape.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (canvasWidth, 0.0f));

    auto drawing = std::make_unique<juce::DrawableComposite>();
    if (filled)
    {
        // The dark outline first, the white fill over it, so that where the
        // fingers overlap the palm no inner line shows.
        auto outline = std::make_unique<juce::DrawablePath>();
        outline->setPath (shape);
        outline->setFill (juce::Colours::transparentBlack);
        outline->setStrokeFill (juce::Colour (0xff161616));
        outline->setStrokeType (juce::PathStrokeType (9.4f));
        // The composite deletes its children, so ownership passes to it here.
        drawing->addAndMakeVisible (outline.release());

        auto fill = std::make_unique<juce::DrawablePath>();
        fill->setPath (shape);
        fill->setFill (juce::Colours::white);
        drawing->addAndMakeVisible (fill.release());
    }
    else
    {
        auto contour = std::make_unique<juce::DrawablePath>();
        contour->setPath (shape);
        contour->setFill (juce::Colours::transparentBlack);
        contour->setStrokeFill (juce::Colours::white);
        contour->setStrokeType (juce::PathStrokeType (14.0f));
        drawing->addAndMakeVisible (contour.release());
    }

    // Fixing both rectangles to the full canvas gives every slot the same scale and position,
    // however far its fingers reach.
    const juce::Rectangle<float> canvas (0.0f, 0.0f, canvasWidth, canvasHeight);
    drawing->setContentArea (canvas);
    drawing->setBoundingBox (canvas);
    return drawing;
}

juce::Image HandDrawings::createChainLink()
{
    juce::Image image (juce::Image::ARGB, 72, 36, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffd0d0d0));
    g.drawRoundedRectangle (3.0f, 8.0f, 34.0f, 20.0f, 10.0f, 5.0f);
    g.setColour (juce::Colours::white);
    // The stroke is centred on the edge, so the two rings together span x 0.5 to 71.5, just inside
    // the image.
    g.drawRoundedRectangle (35.0f, 8.0f, 34.0f, 20.0f, 10.0f, 5.0f);
    g.fillRoundedRectangle (24.0f, 15.5f, 24.0f, 5.0f, 2.5f);
    return image;
}

} // namespace vimo
