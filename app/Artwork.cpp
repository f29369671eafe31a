/*
 * Produces the program's pictures, either by parsing built-in SVG text or by drawing shapes in
 * code. SVG text goes through parse(), which yields a drawable or null, and for the logos on
 * through render(), which turns it into an image of fixed size; the hands stay drawables, so the
 * tour pictures can place them at the size and opacity they need. The other icons are painted into
 * a fresh image with fixed coordinates, so a changed image size means changed coordinates too.
 * Nothing is cached here.
 */
#include "app/Artwork.h"

#include "VimoArtwork.h"

namespace vimo
{

namespace
{
const juce::Colour emblemBlue (0xff009fff);
const juce::Colour light (0xffe0e0e0);

// Builds an arrow with a head at both ends, filling r along the chosen axis. Thickness and head
// width come from the side across the arrow, head length from the side along it: a 52 x 52 square
// gives a shaft 6.24 thick and heads 20.8 wide and 13 long.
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
    // Turning keeps the direction of the outline. A mirrored copy would run the other way round,
    // and the overlapping shafts would cancel out under the path's non-zero winding rule.
    back.applyTransform (
        juce::AffineTransform::rotation (juce::MathConstants<float>::pi, r.getCentreX(), r.getCentreY()));
    p.addPath (back);
    return p;
}

// Returns null when the text is no XML or yields no drawable, so callers test the result before
// use.
std::unique_ptr<juce::Drawable> parse (const char* svg, int size)
{
    const auto xml = juce::parseXML (juce::String::fromUTF8 (svg, size));
    if (xml == nullptr)
        return {};
    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        return {};
    // Wrapped, so that a transform set by the caller mirrors the whole picture.
    auto wrapper = std::make_unique<juce::DrawableComposite>();
    // The composite deletes its children, so ownership passes to it here.
    wrapper->addAndMakeVisible (drawable.release());
    return wrapper;
}

// Draws the SVG once, centred and in proportion, into a cleared image. If parsing fails the image
// stays fully transparent but keeps the requested size.
juce::Image render (const char* svg, int size, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    if (auto drawable = parse (svg, size))
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
}

void fillDisc (juce::Graphics& g, float side)
{
    g.setColour (juce::Colours::black);
    g.fillEllipse (0.0f, 0.0f, side, side);
}
} // namespace

juce::Image Artwork::createLogo (int side)
{
    return render (VimoArtwork::vimologo_svg, VimoArtwork::vimologo_svgSize, side, side);
}

juce::Image Artwork::createChordPlexLogo()
{
    return render (VimoArtwork::chordplexlogo_svg, VimoArtwork::chordplexlogo_svgSize, 588, 675);
}

std::unique_ptr<juce::Drawable> Artwork::createHandIcon (bool leftHand, bool open)
{
    auto hand = open ? parse (VimoArtwork::handopen_svg, VimoArtwork::handopen_svgSize)
                     : parse (VimoArtwork::handclosed_svg, VimoArtwork::handclosed_svgSize);
    // The SVGs serve as the left hand and the right one is their mirror image: x becomes 595 - x,
    // so 0 goes to 595 and 100 to 495. Without the shift the picture would land at negative x.
    if (hand != nullptr && ! leftHand)
        hand->setTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (595.0f, 0.0f));
    return hand;
}

// Groups 1 and 2, 3 and 4, 5 and 6 share a symbol in pairs, and the even one of each pair gets a
// blue dot on top. The default branch serves 8, 9 and any number outside the range.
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
            // Angles run clockwise from twelve o'clock. Group 8 gets an arch around (44, 66) that
            // ends near (66, 57); the others get a flat ring left open at the top, ending near
            // (33, 36). The end point is read back from the path to put a round tip there.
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
        // The black disc is 2 pixels wider all round, which sets the dot apart from the light
        // symbol.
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
    // The chevron is laid out pointing left; x becomes 42 - x, which moves the tip from 8 to 34
    // within the same image width.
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
                // A fixed pattern instead of real data, so the bars are the same on each call: the
                // levels are 0.25 and 0.61 in the top row, 0.49 and 0.85 in the bottom one.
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
        if (auto silhouette = Artwork::createHandIcon (true, true))
            silhouette->drawWithin (g, {360.0f, 60.0f, 560.0f, 520.0f}, juce::RectanglePlacement::centred, 0.15f);
        // -1 matches no column, so none is highlighted.
        drawCells ({120, 80, 1040, 480}, -1);
        g.setColour (juce::Colour (0xff3a3a3a));
        g.fillRoundedRectangle (440.0f, 860.0f, 400.0f, 70.0f, 20.0f);
        g.setColour (juce::Colour (0xff70ff70));
        g.fillEllipse (630.0f, 885.0f, 20.0f, 20.0f);
        if (auto above = Artwork::createHandIcon (true, true))
            above->drawWithin (g, {560.0f, 600.0f, 180.0f, 220.0f}, juce::RectanglePlacement::centred, 1.0f);
    }
    else if (step == 1 || step == 2)
    {
        drawCells ({60, 80, 700, 420}, 1);
        g.setColour (juce::Colour (0xff2b4a66));
        g.fillRect (820, 80, 400, 880);
        g.setColour (light);
        // Rows are 104 apart, so the eighth ends at 120 + 728 + 60 = 908, above the panel's lower
        // edge at 960.
        for (int i = 0; i < 8; ++i)
            g.fillRect (850, 120 + i * 104, step == 2 && i == 3 ? 240 : 340, 60);
        if (step == 1)
        {
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            for (float radius : {30.0f, 55.0f})
                g.drawEllipse (250.0f - radius, 200.0f - radius, 2 * radius, 2 * radius, 4.0f);
            // The tip sits at the centre of the rings, inside the highlighted column, which spans
            // x = 200 to 340.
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
        // Drawn after the frame, so the open list covers part of the frame's lower edge at y =
        // 400.
        g.fillRect (480, 300, 560, 300);
        g.setColour (juce::Colour (0xff3875d7));
        g.fillRect (480, 360, 560, 60);
        drawPointer (760.0f, 380.0f);
    }
    return image;
}

} // namespace vimo
