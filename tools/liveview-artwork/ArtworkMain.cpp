// Draws the live view's pictures as PNG files: the four hand silhouettes
// (white hands with a black outline, fingers up, 1800 pixels high) and the
// fifty legend pictures (a white symbol on a black disc, ten kinds in five
// sizes). Usage: liveview_artwork <output folder>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
using juce::Line;
using juce::Path;
using juce::Point;

constexpr float pi = juce::MathConstants<float>::pi;

// A silhouette is a union of capsules and rounded boxes; drawing every part
// grown in black first and then every part in white leaves the outline only
// where the union's edge is.
struct Capsule
{
    // The ends of the capsule's centre line. The round caps reach half the width beyond them, so a
    // capsule 150 wide ending at y = 560 has its tip at y = 485.
    Point<float> from, to;
    float width;
};

struct Box
{
    juce::Rectangle<float> area;
    // Radius of the rounded corners in pixels, before fillShape grows it.
    float corner;
};

// Coordinates are pixels with y growing downwards, so the fingertips have the smallest y values.
// Only the width is stored, because drawHand gives each hand the same height of 1800. Parts may
// overlap freely, since they are filled in one colour per pass.
struct HandShape
{
    int width;
    std::vector<Capsule> capsules;
    std::vector<Box> boxes;
};

HandShape openLeftHand()
{
    return {1529,
            {{{470, 1010}, {250, 560}, 150},
             {{600, 960}, {520, 300}, 158},
             {{735, 940}, {765, 200}, 162},
             {{870, 970}, {1030, 320}, 156},
             {{960, 1320}, {1330, 900}, 172}},
            {{{400, 880, 620, 640}, 230}, {{480, 1400, 440, 390}, 90}}};
}

// The width has to leave room for the outline as well: the last capsule reaches 790 + 68 = 858,
// and the 14 pixels of outline take it to 872, just inside 883. Moving a part outwards may need a
// wider picture.
HandShape closedLeftHand()
{
    return {883,
            {{{250, 1000}, {250, 540}, 124},
             {{375, 980}, {375, 390}, 128},
             {{500, 980}, {500, 340}, 128},
             {{624, 990}, {624, 430}, 124},
             {{680, 1380}, {790, 960}, 136}},
            {{{180, 880, 530, 650}, 210}, {{270, 1400, 360, 390}, 80}}};
}

// Fills the shape in the colour the caller has set, with each part's edge moved outwards by grow.
// A stroke spreads to both sides of its line, so its width gains twice grow. A box gains grow on
// each side and in its corner radius, which keeps the outline equally thick around corners.
void fillShape (juce::Graphics& g, const HandShape& shape, float grow)
{
    for (const auto& c : shape.capsules)
    {
        Path p;
        p.startNewSubPath (c.from);
        p.lineTo (c.to);
        g.strokePath (
            p, juce::PathStrokeType (c.width + 2 * grow, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    for (const auto& b : shape.boxes)
        g.fillRoundedRectangle (b.area.expanded (grow), b.corner + grow);
}

juce::Image drawHand (const HandShape& shape, bool mirrored)
{
    juce::Image image (juce::Image::ARGB, shape.width, 1800, true);
    juce::Graphics g (image);
    // Maps x to width - x, so x = 250 in the 1529 wide hand lands at 1279. It must be set before
    // the first fill, because a transform affects only later drawing.
    if (mirrored)
        g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated ((float)shape.width, 0.0f));
    g.setColour (juce::Colours::black);
    // This pass must come first: the grown shape covers the plain one completely, so drawn second
    // it would leave no white.
    fillShape (g, shape, 14.0f);
    g.setColour (juce::Colours::white);
    fillShape (g, shape, 0.0f);
    return image;
}

// Symbols in a unit square; the caller scales them to the picture's size.
void addDoubleArrow (Path& p, Line<float> line, float thickness, float farHead = 1.0f)
{
    // Two arrows start at the middle and point away from each other, so together they look like
    // one shaft with two heads. farHead scales only the head at the line's end: 0.7 makes it 0.14
    // wide instead of 0.2, which lets that end look further away.
    const auto middle = line.getPointAlongLineProportionally (0.5f);
    p.addArrow ({middle, line.getEnd()}, thickness, 0.2f * farHead, 0.17f * farHead);
    p.addArrow ({middle, line.getStart()}, thickness, 0.2f, 0.17f);
}

// An arc of an ellipse around (cx, cy) from angle a0 to a1 (radians, 0 = right,
// counter-clockwise on screen), with an arrow head at its end.
void addCurvedArrow (Path& p, float cx, float cy, float rx, float ry, float a0, float a1, float thickness)
{
    Path arc;
    const int steps = 48;
    // The sine is subtracted because y grows downwards on screen, which makes growing angles run
    // counter-clockwise. If a1 is smaller than a0, the same steps run clockwise.
    auto at = [&] (float a) { return Point<float> (cx + rx * std::cos (a), cy - ry * std::sin (a)); };
    arc.startNewSubPath (at (a0));
    for (int i = 1; i <= steps; ++i)
        arc.lineTo (at (a0 + (a1 - a0) * (float)i / (float)steps));
    // Turns the centre line into the outline of a thick line, because the finished symbol is
    // filled and not stroked. JUCE allows the same path as source and destination here.
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (arc, arc);
    p.addPath (arc);

    const auto end = at (a1);
    // The head's direction comes from the last 2 % of the sweep, which is close to the tangent at
    // the end. a0 and a1 must differ, or the division below would be by a distance of zero.
    const auto before = at (a1 - (a1 - a0) * 0.02f);
    const auto direction = (end - before) / end.getDistanceFrom (before);
    p.addArrow ({end - direction * 0.01f, end + direction * 0.16f}, 0.0f, 0.2f, 0.16f);
}

// The dot is 0.15 across, about twice the 0.07 shaft, so it stands out when it sits on an arrow.
void addDot (Path& p, Point<float> centre)
{
    p.addEllipse (centre.x - 0.075f, centre.y - 0.075f, 0.15f, 0.15f);
}

// Dashes of 0.05 with gaps of 0.04, at half the given thickness so that the axis stays fainter
// than the arrow around it. The dashes are added as outlines, ready to be filled.
void addAxis (Path& p, Line<float> line, float thickness)
{
    const float dashes[] = {0.05f, 0.04f};
    Path axis;
    axis.startNewSubPath (line.getStart());
    axis.lineTo (line.getEnd());
    juce::PathStrokeType (thickness * 0.5f).createDashedStroke (axis, axis, dashes, 2);
    p.addPath (axis);
}

// Kinds run from 0x100 to 0xA00 in steps of 0x100. Any other value gives an empty path, which
// drawLegend shows as a bare black disc.
Path legendSymbol (int kind)
{
    const float t = 0.07f;
    const Line<float> horizontal (0.2f, 0.5f, 0.8f, 0.5f), vertical (0.5f, 0.2f, 0.5f, 0.8f),
        depth (0.33f, 0.69f, 0.67f, 0.31f);
    Path p;
    switch (kind)
    {
        case 0x100:
        {
            Path tick;
            tick.startNewSubPath (0.28f, 0.52f);
            tick.lineTo (0.44f, 0.68f);
            tick.lineTo (0.74f, 0.33f);
            // This replaces the contents of p instead of adding to them, which is fine only while
            // p is still empty.
            juce::PathStrokeType (0.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
                .createStrokedPath (p, tick);
            break;
        }
        case 0x200:
            addDoubleArrow (p, horizontal, t);
            break;
        case 0x300:
            addDoubleArrow (p, vertical, t);
            break;
        case 0x400:
            addDoubleArrow (p, depth, t, 0.7f);
            break;
        case 0x500:
            addDoubleArrow (p, horizontal, t);
            addDot (p, {0.5f, 0.5f});
            break;
        case 0x600:
            addDoubleArrow (p, vertical, t);
            addDot (p, {0.5f, 0.5f});
            break;
        case 0x700:
            addDoubleArrow (p, depth, t, 0.7f);
            addDot (p, {0.5f, 0.5f});
            break;
        case 0x800: // around the left/right axis
            addAxis (p, horizontal, t);
            // Sweeps from -108 to 99 degrees through the right side. The narrow ellipse makes the
            // circle look as if it were seen almost edge-on.
            addCurvedArrow (p, 0.5f, 0.5f, 0.13f, 0.26f, -0.6f * pi, 0.55f * pi, t);
            break;
        case 0x900: // around the back/forth axis, which points at the viewer
            // The end angle is the smaller one, so this arrow runs clockwise from the lower left
            // over the top to the right.
            addCurvedArrow (p, 0.5f, 0.5f, 0.25f, 0.25f, 1.25f * pi, -0.05f * pi, t);
            addDot (p, {0.5f, 0.5f});
            break;
        case 0xA00: // around the up/down axis
            addAxis (p, vertical, t);
            // Runs from 117 to 396 degrees through the left, bottom and right, which leaves the
            // gap at the top, where the flat ellipse would pass behind the axis.
            addCurvedArrow (p, 0.5f, 0.5f, 0.27f, 0.11f, 0.65f * pi, 2.2f * pi, t);
            break;
        default:
            break;
    }
    return p;
}

// The image starts transparent and only the disc is filled, so the corners stay transparent.
// Scaling the unit square by the size makes the symbol keep its proportions in each picture.
juce::Image drawLegend (int kind, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto s = (float)size;
    g.setColour (juce::Colours::black);
    g.fillEllipse (0.0f, 0.0f, s, s);
    g.setColour (juce::Colours::white);
    g.fillPath (legendSymbol (kind), juce::AffineTransform::scale (s));
    return image;
}

bool write (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so without this a second run would leave the
    // new picture behind the old data.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: liveview_artwork <output folder>\n";
        return 2;
    }
    // A relative argument is resolved against the working directory, and an absolute one is taken
    // as it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The first failed write stops the chain and the legend loop below, and the exit code becomes
    // 1. The right hands are the left ones mirrored.
    bool ok = write (drawHand (openLeftHand(), false), folder.getChildFile ("hand-left-open.png")) &&
              write (drawHand (closedLeftHand(), false), folder.getChildFile ("hand-left-closed.png")) &&
              write (drawHand (openLeftHand(), true), folder.getChildFile ("hand-right-open.png")) &&
              write (drawHand (closedLeftHand(), true), folder.getChildFile ("hand-right-closed.png"));
    // The kind's upper digit in hex goes into the name, so kind 0xA00 at size 40 becomes
    // legend-a-40.png.
    for (int kind = 0x100; ok && kind <= 0xA00; kind += 0x100)
        for (int size : {40, 88, 175, 350, 700})
            ok = ok && write (drawLegend (kind, size),
                              folder.getChildFile ("legend-" + juce::String::toHexString (kind >> 8) + "-" +
                                                   juce::String (size) + ".png"));
    return ok ? 0 : 1;
}
