#include "app/Artwork.h"

namespace vimo
{

namespace
{
const juce::Colour emblemBlue (0xff009fff);
const juce::Colour light (0xffe0e0e0);

juce::Path doubleArrow (juce::Rectangle<float> r, bool horizontal)
{
    juce::Path p;
    if (horizontal)
        p.addArrow ({r.getX(), r.getCentreY(), r.getRight(), r.getCentreY()}, r.getHeight() * 0.12f,
                    r.getHeight() * 0.4f, r.getWidth() * 0.25f);
    else
        p.addArrow ({r.getCentreX(), r.getY(), r.getCentreX(), r.getBottom()}, r.getWidth() * 0.12f,
                    r.getWidth() * 0.4f, r.getHeight() * 0.25f);
    // The second head: the same arrow turned half a turn about the centre.
    juce::Path back (p);
    back.applyTransform (
        juce::AffineTransform::rotation (juce::MathConstants<float>::pi, r.getCentreX(), r.getCentreY()));
    p.addPath (back);
    return p;
}

// A hand seen from above, the left one: palm, thumb on the right.
juce::Path handPath (bool open)
{
    juce::Path p;
    p.addRoundedRectangle (130.0f, 300.0f, 330.0f, 330.0f, 90.0f);
    const float fingerX[] = {135.0f, 215.0f, 295.0f, 375.0f};
    const float fingerTop[] = {120.0f, 60.0f, 80.0f, 150.0f};
    for (int i = 0; i < 4; ++i)
    {
        const float top = open ? fingerTop[i] : 250.0f;
        const float length = open ? 330.0f - top + 40.0f : 110.0f;
        p.addRoundedRectangle (fingerX[i], top, 74.0f, length, 37.0f);
    }
    juce::Path thumb;
    thumb.addRoundedRectangle (0.0f, 0.0f, 80.0f, open ? 230.0f : 150.0f, 40.0f);
    thumb.applyTransform (juce::AffineTransform::rotation (open ? -0.75f : -1.2f).translated (440.0f, 380.0f));
    p.addPath (thumb);
    return p;
}

void fillDisc (juce::Graphics& g, float side)
{
    g.setColour (juce::Colours::black);
    g.fillEllipse (0.0f, 0.0f, side, side);
}
} // namespace

juce::Image Artwork::createLogo (int side)
{
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    const float s = (float)side;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d2b3a), s * 0.3f, s * 0.2f, juce::Colour (0xff05080c),
                                             s * 0.8f, s, true));
    g.fillEllipse (s * 0.02f, s * 0.02f, s * 0.96f, s * 0.96f);
    g.setColour (emblemBlue);
    g.drawEllipse (s * 0.06f, s * 0.06f, s * 0.88f, s * 0.88f, s * 0.04f);

    // A V of two strokes, its arms ending in open palms: two hands raised.
    juce::Path v;
    v.startNewSubPath (s * 0.28f, s * 0.3f);
    v.lineTo (s * 0.5f, s * 0.74f);
    v.lineTo (s * 0.72f, s * 0.3f);
    g.setColour (juce::Colours::white);
    g.strokePath (v, juce::PathStrokeType (s * 0.07f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (emblemBlue.brighter (0.4f));
    for (auto x : {0.28f, 0.72f})
        g.fillEllipse (s * (x - 0.07f), s * 0.17f, s * 0.14f, s * 0.14f);
    return image;
}

juce::Image Artwork::createChordPlexLogo()
{
    juce::Image image (juce::Image::ARGB, 588, 675, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (120.0f, juce::Font::bold));
    g.drawFittedText ("ChordPlex", 10, 20, 568, 150, juce::Justification::centred, 1, 0.6f);

    // Three nodes joined into a triangle: instruments on one network.
    const juce::Point<float> nodes[] = {{294.0f, 250.0f}, {100.0f, 600.0f}, {488.0f, 600.0f}};
    juce::Path triangle;
    triangle.addTriangle (nodes[0], nodes[1], nodes[2]);
    g.setColour (juce::Colour (0xffff8a00));
    g.strokePath (triangle, juce::PathStrokeType (26.0f, juce::PathStrokeType::curved));
    for (const auto& n : nodes)
        g.fillEllipse (n.x - 45.0f, n.y - 45.0f, 90.0f, 90.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (294.0f - 40.0f, 480.0f - 40.0f, 80.0f, 80.0f);
    return image;
}

std::unique_ptr<juce::Drawable> Artwork::createHandIcon (bool leftHand, bool open)
{
    auto path = handPath (open);
    if (! leftHand)
        path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (595.0f, 0.0f));
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);
    drawable->setFill (juce::Colours::white);
    drawable->setStrokeFill (juce::Colour (0xff202020));
    drawable->setStrokeType (juce::PathStrokeType (22.0f));
    return drawable;
}

juce::Image Artwork::createGestureKindIcon (int group)
{
    juce::Image image (juce::Image::ARGB, 88, 88, true);
    juce::Graphics g (image);
    fillDisc (g, 88.0f);
    g.setColour (light);
    const juce::Rectangle<float> r (18.0f, 18.0f, 52.0f, 52.0f);
    const bool withDot = group == 2 || group == 4 || group == 6;

    juce::Path p;
    switch (group)
    {
        case 0:
            p.startNewSubPath (22.0f, 46.0f);
            p.lineTo (38.0f, 62.0f);
            p.lineTo (66.0f, 28.0f);
            g.strokePath (p, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            break;
        case 1:
        case 2:
            g.fillPath (doubleArrow (r, true));
            break;
        case 3:
        case 4:
            g.fillPath (doubleArrow (r, false));
            break;
        case 5:
        case 6:
            p.addTriangle (30.0f, 20.0f, 58.0f, 20.0f, 44.0f, 70.0f);
            g.fillPath (p);
            break;
        case 7:
            g.fillRect (16.0f, 40.0f, 56.0f, 7.0f);
            p.addArrow ({44.0f, 16.0f, 44.0f, 72.0f}, 6.0f, 18.0f, 16.0f);
            g.fillPath (p);
            break;
        default:
        {
            g.fillRect (41.0f, 22.0f, 6.0f, 46.0f);
            p.addCentredArc (44.0f, group == 8 ? 66.0f : 45.0f, 24.0f, group == 8 ? 24.0f : 10.0f, 0.0f,
                             group == 8 ? -1.2f : 0.4f, group == 8 ? 1.2f : 5.8f, true);
            g.strokePath (p, juce::PathStrokeType (5.0f));
            const auto end = p.getCurrentPosition();
            g.fillEllipse (end.x - 6.0f, end.y - 6.0f, 12.0f, 12.0f);
            break;
        }
    }
    if (withDot)
    {
        g.setColour (juce::Colours::black);
        g.fillEllipse (37.0f, 37.0f, 14.0f, 14.0f);
        g.setColour (emblemBlue);
        g.fillEllipse (39.0f, 39.0f, 10.0f, 10.0f);
    }
    return image;
}

juce::Image Artwork::createArrow (bool pointsRight, bool highlighted)
{
    juce::Image image (juce::Image::ARGB, 42, 137, true);
    juce::Graphics g (image);
    juce::Path chevron;
    chevron.startNewSubPath (34.0f, 8.0f);
    chevron.lineTo (8.0f, 68.5f);
    chevron.lineTo (34.0f, 129.0f);
    if (pointsRight)
        chevron.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (42.0f, 0.0f));
    g.setColour (highlighted ? juce::Colour (0xffd0d0d0) : juce::Colour (0xff808080));
    g.strokePath (chevron, juce::PathStrokeType (9.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    return image;
}

juce::Image Artwork::createQuickStartPicture (int step, bool windowsStyle)
{
    juce::Image image (juce::Image::RGB, 1282, 1047, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff181818));

    // The live view's cells of one hand: five columns, two rows, value bars inside.
    auto drawCells = [&g] (juce::Rectangle<int> area, int highlightedColumn)
    {
        const int w = area.getWidth() / 5, h = area.getHeight() / 2;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 5; ++column)
            {
                auto cell = juce::Rectangle<int> (area.getX() + column * w, area.getY() + row * h, w, h).reduced (6);
                g.setColour (column == highlightedColumn ? juce::Colour (0xff2b4a66) : juce::Colour (0xff262626));
                g.fillRect (cell);
                const float level = 0.25f + 0.12f * (float)((column * 3 + row * 2) % 6);
                g.setColour (emblemBlue);
                g.fillRect (cell.removeFromBottom ((int)(cell.getHeight() * level)).reduced (12, 0));
            }
    };
    auto drawPointer = [&g] (float x, float y)
    {
        juce::Path arrow;
        arrow.startNewSubPath (x, y);
        arrow.lineTo (x, y + 70.0f);
        arrow.lineTo (x + 18.0f, y + 54.0f);
        arrow.lineTo (x + 32.0f, y + 84.0f);
        arrow.lineTo (x + 44.0f, y + 78.0f);
        arrow.lineTo (x + 30.0f, y + 50.0f);
        arrow.lineTo (x + 52.0f, y + 50.0f);
        arrow.closeSubPath();
        g.setColour (juce::Colours::white);
        g.fillPath (arrow);
        g.setColour (juce::Colours::black);
        g.strokePath (arrow, juce::PathStrokeType (3.0f));
    };

    if (step == 0)
    {
        auto hand = handPath (true);
        hand.applyTransform (hand.getTransformToScaleToFit (360.0f, 60.0f, 560.0f, 520.0f, true));
        g.setColour (juce::Colour (0xff303030));
        g.fillPath (hand);
        drawCells ({120, 80, 1040, 480}, -1);
        g.setColour (juce::Colour (0xff3a3a3a));
        g.fillRoundedRectangle (440.0f, 860.0f, 400.0f, 70.0f, 20.0f);
        g.setColour (juce::Colour (0xff70ff70));
        g.fillEllipse (630.0f, 885.0f, 20.0f, 20.0f);
        auto above = handPath (true);
        above.applyTransform (above.getTransformToScaleToFit (560.0f, 600.0f, 180.0f, 220.0f, true));
        g.setColour (juce::Colours::white);
        g.fillPath (above);
    }
    else if (step == 1 || step == 2)
    {
        drawCells ({60, 80, 700, 420}, 1);
        g.setColour (juce::Colour (0xff2b4a66));
        g.fillRect (820, 80, 400, 880);
        g.setColour (light);
        for (int i = 0; i < 8; ++i)
            g.fillRect (850, 120 + i * 104, step == 2 && i == 3 ? 240 : 340, 60);
        if (step == 1)
        {
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            for (float radius : {30.0f, 55.0f})
                g.drawEllipse (250.0f - radius, 200.0f - radius, 2 * radius, 2 * radius, 4.0f);
            drawPointer (250.0f, 200.0f);
        }
        else
        {
            juce::Path up;
            up.addArrow ({1000.0f, 560.0f, 1000.0f, 330.0f}, 12.0f, 44.0f, 40.0f);
            g.setColour (juce::Colours::white);
            g.fillPath (up);
            drawPointer (1010.0f, 520.0f);
        }
    }
    else
    {
        // The settings window with its MIDI output list open.
        const juce::Rectangle<int> window (140, 90, 1000, 860);
        g.setColour (juce::Colour (0xff111111));
        g.fillRect (window);
        g.setColour (windowsStyle ? juce::Colour (0xffe8e8e8) : juce::Colour (0xffd6d6d6));
        g.fillRect (window.withHeight (56));
        if (windowsStyle)
        {
            g.setColour (juce::Colour (0xffc42b1c));
            g.fillRect (window.getRight() - 90, window.getY(), 90, 56);
        }
        else
        {
            const juce::uint32 lights[] = {0xffff5f57, 0xfffebc2e, 0xff28c840};
            for (int i = 0; i < 3; ++i)
            {
                g.setColour (juce::Colour (lights[i]));
                g.fillEllipse ((float)window.getX() + 24.0f + 40.0f * (float)i, (float)window.getY() + 16.0f, 24.0f,
                               24.0f);
            }
        }
        g.setColour (juce::Colour (0xff666666));
        g.drawRect (200, 200, 880, 200, 3);
        g.setColour (light);
        g.fillRect (480, 240, 560, 56);
        g.setColour (juce::Colours::white);
        g.fillRect (480, 300, 560, 300);
        g.setColour (juce::Colour (0xff3875d7));
        g.fillRect (480, 360, 560, 60);
        drawPointer (760.0f, 380.0f);
    }
    return image;
}

} // namespace vimo
