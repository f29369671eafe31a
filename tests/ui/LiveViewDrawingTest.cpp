/*
 * Tests the building blocks of the live view one by one, without a view or a window: cells, value
 * bars, legend pictures, the hand's opaque area and the frame rate limiter. Painting tests draw
 * into a transparent software image and read back colour and alpha. The arithmetic for slots, bar
 * areas, picture sizes and waiting times is checked through static functions with tables of inputs
 * and results.
 */
#include "engine/VimoDocument.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FrameRateLimiter.h"
#include "ui/GestureRenderer.h"
#include "ui/HandRenderer.h"
#include "ui/HandValueBars.h"
#include "ui/LegendImages.h"
#include "ui/LiveViewColours.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using vimo::FrameRateLimiter;
using vimo::GestureRenderer;
using vimo::HandValueBars;
using vimo::LegendImages;

// Built on first use: the document's defaults live in another file's statics.
const vimo::LiveViewColours& colours()
{
    static const vimo::LiveViewColours defaults{vimo::VimoDocument::defaultPositiveColour,
                                                vimo::VimoDocument::defaultNegativeColour,
                                                vimo::VimoDocument::defaultDisabledColour};
    return defaults;
}

juce::Image paintCell (const GestureRenderer& cell)
{
    // The image starts transparent, so the alpha read back is what the cell itself laid down. At
    // 20 x 20 it leaves room outside the 10 x 10 cells of the tests.
    juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    cell.paint (g, colours());
    return image;
}

// Alpha is left to the caller. The image stores colours multiplied by alpha, so at alpha 102 one
// stored step is worth 255 / 102 = 2.5 in the colour read back, and rounding can shift it by more
// than 1.
void expectNear (juce::Colour actual, juce::Colour expected)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2);
}

TEST (GestureRenderer, keepsValuesInStepsOfOneThreeHundredthAndBadNumbersAsZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Values round to the nearest step: 0.3333 * 300 = 99.99 becomes 100, 0.0016 * 300 = 0.48
    // becomes 0 and -0.002 * 300 = -0.6 becomes -1. Infinity turns into 0 and is not cut to 1.
    for (auto [in, out] :
         {std::pair{0.3333, 100.0 / 300}, std::pair{0.0016, 0.0}, std::pair{-0.002, -1.0 / 300}, std::pair{1.0, 1.0},
          std::pair{std::nan (""), 0.0}, std::pair{inf, 0.0}, std::pair{-inf, 0.0}})
    {
        GestureRenderer cell;
        cell.setValue (1, 0x10, in);
        EXPECT_FLOAT_EQ (cell.getValue(), (float)out) << in;
    }
}

TEST (GestureRenderer, fillsWithThePoseColourAsOpaqueAsTheValueIsLarge)
{
    GestureRenderer cell;
    cell.setBounds ({0, 0, 10, 10});
    cell.setActive (0x10, true);
    // 0.4 is exactly 120 steps, so rounding does not move it and the alpha is 0.4 * 255 = 102.
    cell.setValue (1, 0x10, 0.4);
    auto pixel = paintCell (cell).getPixelAt (5, 5);
    EXPECT_EQ (pixel.getAlpha(), 102);
    expectNear (pixel, colours().positive);
    EXPECT_EQ (paintCell (cell).getPixelAt (15, 15).getAlpha(), 0) << "outside the bounds";

    cell.setValue (1, 0x10, -1.0);
    pixel = paintCell (cell).getPixelAt (5, 5);
    EXPECT_EQ (pixel.getAlpha(), 255);
    expectNear (pixel, colours().negative);

    cell.setValue (1, 0x10, 0.0016);
    EXPECT_EQ (paintCell (cell).getPixelAt (5, 5).getAlpha(), 0) << "a value that rounds to 0 is transparent";
}

TEST (GestureRenderer, inactivePoseUsesTheDisabledColourWhateverTheSign)
{
    GestureRenderer cell;
    cell.setBounds ({0, 0, 10, 10});
    cell.setActive (0x10, true); // the open pose only
    // Each pose has a flag of its own, and the cell goes by the flag of the pose that came with
    // its last value. Here that is the closed pose, which was never made active.
    cell.setValue (1, 0x20, -1.0);
    const auto pixel = paintCell (cell).getPixelAt (5, 5);
    EXPECT_EQ (pixel.getAlpha(), 255);
    expectNear (pixel, colours().disabled);

    // 0x30 has the bits of both poses. If it were taken as both, the closed pose that the cell now
    // holds would turn active.
    cell.setActive (0x30, true); // not a pose: ignored
    EXPECT_FALSE (cell.isActive());
    cell.setValue (1, 0, 0.5); // no pose known: always active
    EXPECT_TRUE (cell.isActive());
}

TEST (HandValueBars, mirrorsTheRightHandsSlotsAndRefusesUnknownFields)
{
    struct Case
    {
        int hand, openness, kind, slot;
    };
    // On the left the slot is the kind's number less one, plus 10 for the closed pose: 0xA00
    // closed gives 9 + 10 = 19. The right hand takes 19 minus that, so the same fields give 0. A
    // pose of 0 or 0x30, a kind such as 0x180 and a hand other than 1 or 2 give -1.
    for (const auto& c :
         {Case{1, 0x10, 0x100, 0}, Case{1, 0x10, 0xA00, 9}, Case{1, 0x20, 0x100, 10}, Case{1, 0x20, 0xA00, 19},
          Case{2, 0x10, 0x100, 19}, Case{2, 0x20, 0xA00, 0}, Case{2, 0x20, 0x100, 9}, Case{2, 0x10, 0xA00, 10},
          Case{1, 0, 0x100, -1}, Case{1, 0x30, 0x100, -1}, Case{1, 0x10, 0xB00, -1}, Case{1, 0x10, 0, -1},
          Case{1, 0x10, 0x180, -1}, Case{0, 0x10, 0x100, -1}, Case{3, 0x10, 0x100, -1}})
        EXPECT_EQ (HandValueBars::slotFor (c.hand, c.openness, c.kind), c.slot)
            << c.hand << " " << c.openness << " " << c.kind;

    HandValueBars bars (2);
    bars.setValue (0x10, 0x100, HandValueBars::sevenBit, 64);
    bars.setValue (0x10, 0xB00, HandValueBars::sevenBit, 99); // stores nothing
    // Right hand, closed, kind 0x200: 19 - (1 + 10) = slot 8. NaN is stored as 0 but the mode is
    // still recorded.
    bars.setValue (0x20, 0x200, HandValueBars::bipolar, std::nan (""));
    EXPECT_EQ (bars.getMode (19), HandValueBars::sevenBit);
    EXPECT_EQ (bars.getValue (19), 64.0f);
    EXPECT_EQ (bars.getValue (8), 0.0f);
    EXPECT_EQ (bars.getMode (8), HandValueBars::bipolar);
}

TEST (HandValueBars, barWidthsAndHeightsFollowTheirMode)
{
    const juce::Rectangle<int> area (2, 541, 425, 179);
    struct Case
    {
        int bar, mode;
        float value;
        juce::Rectangle<float> expected;
    };
    // Each bar gets (425 - 1) / 20 = 21.2 pixels, one of them a gap, so bar 19 starts at 3 + 19 *
    // 21.2 = 405.8. In mode 1 the height is 64 / 127 * 178 = 89.7, and a negative value also rises
    // from the bottom. Mode 3 counts from a zero line at 630: 0.5 reaches up 44.5 pixels and -0.5
    // down as many. Unknown modes give an empty area.
    for (const auto& c :
         {Case{0, 1, 64.0f, {3.0f, 630.3f, 20.2f, 89.7f}}, Case{19, 1, -127.0f, {405.8f, 542.0f, 20.2f, 178.0f}},
          Case{0, 1, 64.9f, {3.0f, 630.3f, 20.2f, 89.7f}}, // truncated to 64
          Case{0, 3, -0.5f, {3.0f, 630.0f, 20.2f, 44.5f}}, Case{0, 3, 0.5f, {3.0f, 585.5f, 20.2f, 44.5f}},
          Case{0, 2, 16383.0f, {3.0f, 542.0f, 20.2f, 178.0f}}, Case{0, 4, 65535.0f, {3.0f, 542.0f, 20.2f, 178.0f}},
          Case{0, 4, 1.0e9f, {3.0f, 542.0f, 20.2f, 178.0f}}, // never beyond the strip
          Case{0, 0, 64.0f, {}}, Case{0, 9, 64.0f, {}}})
    {
        const auto r = HandValueBars::barArea (area, c.bar, c.mode, c.value);
        EXPECT_NEAR (r.getX(), c.expected.getX(), 0.01f) << c.bar << " " << c.mode << " " << c.value;
        EXPECT_NEAR (r.getY(), c.expected.getY(), 0.01f) << c.bar << " " << c.mode << " " << c.value;
        EXPECT_NEAR (r.getWidth(), c.expected.getWidth(), 0.01f) << c.bar << " " << c.mode << " " << c.value;
        EXPECT_NEAR (r.getHeight(), c.expected.getHeight(), 0.01f) << c.bar << " " << c.mode << " " << c.value;
    }
    // 405.8 + 20.2 = 426, one pixel short of the strip's right edge at 427, which mirrors the
    // margin on the left.
    EXPECT_NEAR (HandValueBars::barArea (area, 19, 1, 1.0f).getRight(), 426.0f, 0.01f);
}

TEST (HandValueBars, paintsBarsUpwardOrDownInThePoseColour)
{
    HandValueBars bars (1);
    // The strip starts at 0 here, so bars 0, 1 and 2 begin near x 1, 22 and 43; the columns 10, 30
    // and 52 read below fall well inside them.
    bars.setBounds ({0, 0, 425, 179});
    bars.setValue (0x10, 0x100, HandValueBars::sevenBit, 64);        // bar 0, up from the bottom
    bars.setValue (0x10, 0x200, HandValueBars::bipolar, -0.5);       // bar 1, down from the middle
    bars.setValue (0x10, 0x300, HandValueBars::fourteenBit, -100.0); // bar 2: nothing below zero
    juce::Image image (juce::Image::ARGB, 425, 179, true, juce::SoftwareImageType());
    {
        // The scope ends the drawing before any pixel is read.
        juce::Graphics g (image);
        bars.paint (g, colours());
    }
    // Counts only fully opaque pixels. A bar's edge may cover part of a row, which is then left
    // out: 89.7 pixels count as 89 and 44.5 as 44, give or take one.
    auto columnHeight = [&] (int x)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            n += image.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
        return n;
    };
    EXPECT_NEAR (columnHeight (10), 89, 1);
    expectNear (image.getPixelAt (10, 178), colours().positive);
    EXPECT_NEAR (columnHeight (30), 44, 1);
    expectNear (image.getPixelAt (30, 100), colours().negative);
    // A bipolar bar below zero leaves the upper half empty, so row 80 is clear while row 100 is
    // filled.
    EXPECT_EQ (image.getPixelAt (30, 80).getAlpha(), 0) << "above the middle";
    EXPECT_EQ (columnHeight (52), 0);
}

TEST (LiveViewColours, cellsAndBarsPaintedWithoutGivenColoursUseTheCurrentDocumentsColours)
{
    // Painting without a colour argument looks up the current document, so one has to be in place
    // before the calls to paint.
    vimo::test::CurrentDocument current;
    const juce::Colour positive (0xff102030), negative (0xff405060), disabled (0xff708090);
    current.document.setColours (positive, negative, disabled);

    juce::Image image (juce::Image::ARGB, 425, 179, true, juce::SoftwareImageType());
    GestureRenderer cell;
    cell.setBounds ({0, 0, 10, 10});
    // Full values, here and for the bar, give opaque pixels that match the document's colours
    // exactly, so no tolerance is needed.
    cell.setValue (1, 0, -1.0); // no pose known: active, negative
    HandValueBars bars (1);
    // The bars start at row 20, below the cell's ten rows, so neither paints over the other.
    bars.setBounds ({0, 20, 425, 159});
    bars.setValue (0x10, 0x100, HandValueBars::sevenBit, 127);
    {
        juce::Graphics g (image);
        cell.paint (g);
        bars.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (5, 5), negative);
    EXPECT_EQ (image.getPixelAt (10, 170), positive);

    // setActive was never called for this cell, and a pose starts out inactive.
    cell.setValue (1, 0x10, 1.0); // a pose whose output is not active
    juce::Image inactive (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    {
        juce::Graphics g (inactive);
        cell.paint (g);
    }
    EXPECT_EQ (inactive.getPixelAt (5, 5), disabled);
}

TEST (LegendImages, picksTheLargestSizeThatFitsWithATwentiethMargin)
{
    // The smaller side decides. A 175-pixel picture needs 193 pixels: at 192 the choice drops to
    // 88, although the other side is 400. Below the smallest size the answer stays 40, even for
    // zero or negative sides.
    for (auto [w, h, size] : {std::tuple{212, 179, 88}, std::tuple{425, 179, 88}, std::tuple{800, 800, 700},
                              std::tuple{35, 35, 40}, std::tuple{194, 194, 175}, std::tuple{192, 400, 88},
                              std::tuple{193, 400, 175}, std::tuple{0, 0, 40}, std::tuple{-50, 10, 40}})
        EXPECT_EQ (LegendImages::sizeFor (w, h), size) << w << " x " << h;

    LegendImages legends;
    legends.create (juce::SoftwareImageType());
    EXPECT_EQ (legends.pick (0x200, 212, 179).getWidth(), 88);
    // sizeFor still answers 40 for this area, so pick has to check the real fit itself. At exactly
    // 40 x 40 the picture is given, without any margin.
    EXPECT_FALSE (legends.pick (0x200, 35, 35).isValid()) << "the 40-pixel picture does not fit";
    EXPECT_EQ (legends.pick (0x200, 40, 40).getWidth(), 40);
    // Kinds run from 0x100 to 0xA00; others give an invalid image instead of a substitute.
    EXPECT_FALSE (legends.pick (0xB00, 212, 179).isValid());
    EXPECT_FALSE (legends.pick (0, 212, 179).isValid());
    // The built-in picture is drawn: a black disc, so the centre is opaque.
    EXPECT_EQ (legends.pick (0x100, 800, 800).getPixelAt (5, 350).getAlpha(), 255);
    legends.release();
    EXPECT_FALSE (legends.hasImages());
}

TEST (HandRenderer, opaqueAreaCoversEveryVisiblePixelAndSkipsGaps)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
    image.setPixelAt (3, 2, juce::Colours::white.withAlpha ((juce::uint8)1)); // faint still counts
    // A column over the full height of 20, which is no multiple of 8, so the last band of only
    // four rows must be covered as well.
    image.clear ({20, 0, 5, 20}, juce::Colours::white);
    image.clear ({30, 12, 2, 3}, juce::Colours::black);
    // The image is taken in bands of 8 rows. The small block in rows 12 to 14 belongs to the band
    // of rows 8 to 15, which is why x 30 must be free at row 2.
    const auto area = vimo::HandRenderer::findOpaqueArea (image, 8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
        {
            // Checked one way only: a visible pixel must be inside the area, but the area may also
            // take in clear pixels of the same band.
            if (image.getPixelAt (x, y).getAlpha() != 0)
            {
                ASSERT_TRUE (area.containsPoint ({x, y})) << x << ", " << y;
            }
        }
    EXPECT_FALSE (area.containsPoint ({10, 2})) << "a gap between runs";
    EXPECT_FALSE (area.containsPoint ({30, 2})) << "a band where the block is absent";
    EXPECT_TRUE (vimo::HandRenderer::findOpaqueArea (juce::Image(), 8).isEmpty());
}

TEST (FrameRateLimiter, periodIsAThousandDividedByTheRateAndNoneForZeroOrLess)
{
    // The division drops the fraction: 1000 / 7 gives 142. Above 1000 frames per second the period
    // becomes 0, the same as no limit.
    for (auto [fps, period] : {std::pair{30, 33}, std::pair{4, 250}, std::pair{7, 142}, std::pair{1000, 1},
                               std::pair{2000, 0}, std::pair{0, 0}, std::pair{-4, 0}})
        EXPECT_EQ (FrameRateLimiter::periodForRate (fps), period) << fps;

    FrameRateLimiter limiter;
    EXPECT_EQ (limiter.getForegroundPeriod(), 0) << "no limit until one is set";
    EXPECT_EQ (limiter.getBackgroundPeriod(), 0);
    limiter.setMaximumFrameRate (30);
    limiter.setMaximumBackgroundFrameRate (4);
    EXPECT_EQ (limiter.getForegroundPeriod(), 33);
    EXPECT_EQ (limiter.getBackgroundPeriod(), 250);
}

TEST (FrameRateLimiter, waitsOnlyForWhatIsLeftOfThePeriod)
{
    // The arguments are the start of the pass, the present time and the period: 33 - (1010 - 1000)
    // = 23 ms are left.
    EXPECT_EQ (FrameRateLimiter::remainingWait (1000, 1010, 33), 23);
    EXPECT_EQ (FrameRateLimiter::remainingWait (1000, 1040, 33), 0) << "a 40 ms pass is followed at once";
    EXPECT_EQ (FrameRateLimiter::remainingWait (1000, 1033, 33), 0);
    // Plain subtraction would give 33 + 100 = 133 ms here, longer than a whole period.
    EXPECT_EQ (FrameRateLimiter::remainingWait (1000, 900, 33), 0) << "a clock that went back waits nothing";
    EXPECT_EQ (FrameRateLimiter::remainingWait (1000, 1000, 0), 0);
}

} // namespace
