/*
 * Draws the live gestures view into an in-memory image and checks single pixels and getters, with
 * no window or OpenGL. The fixture builds the view's pictures as software images; compose then
 * sizes the view, prepares the frame and draws it if the preparation succeeds. Tests feed the view
 * through the entry points its sources use: cell values, port outputs, hand openness, active
 * gestures and document settings. Pixel positions rest on the layout at 1281 x 721, where cells
 * are 212 pixels wide with a gap of one between them.
 */
#include "tests/ui/ViewFixture.h"

#include <limits>

namespace
{
using vimo::GestureConfigMap;
using vimo::GesturesViewComponent;

// Frames composed in software: the same steps as the render pass, into an
// image the test can read back.
class GesturesViewFrame : public vimo::test::ViewFixture
{
protected:
    // The base SetUp goes first, because the lines after it already use the view.
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The second argument limits the size of a background picture. The largest int lets every
        // size through, and a later test makes the images again with 64 to see a refusal.
        view->createImages (juce::SoftwareImageType(), std::numeric_limits<int>::max());
        view->setViewFlags (GesturesViewComponent::showDataInput | GesturesViewComponent::showDataOutput |
                            GesturesViewComponent::mainWindowShown);
    }

    // Black where the frame stops early, as the render pass leaves it.
    juce::Image compose (int width, int height)
    {
        // setSize calls resized only when the size changes. A test that changes the scale or the
        // active hand must therefore pass another size or call resized itself.
        view->setSize (width, height);
        // The scaled size can be 0, as with a zero scale, but an image needs at least one pixel
        // each way, hence the lower bound of 1.
        juce::Image frame (juce::Image::RGB, juce::jmax (1, view->getScaledWidth()),
                           juce::jmax (1, view->getScaledHeight()), true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        g.fillAll (juce::Colours::black);
        if (view->prepareFrame (juce::SoftwareImageType()))
            view->drawFrame (g);
        return frame;
    }

    // The comparison is exact: one pixel slightly off black gives false, so true means that
    // nothing visible was drawn anywhere.
    static bool isBlack (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != juce::Colours::black)
                    return false;
        return true;
    }

    // The colour a cell of this colour and alpha shows over black through the
    // frame's 0.9 layer.
    static void expectShown (juce::Colour actual, juce::Colour colour, float alpha)
    {
        // An alpha of 102 gives 102 / 255 * 0.9 = 0.36, so a channel of 200 should read about 72.
        // The tolerance of 2 takes up rounding in the blends.
        const float k = alpha / 255.0f * 0.9f;
        EXPECT_NEAR (actual.getRed(), colour.getRed() * k, 2.0f);
        EXPECT_NEAR (actual.getGreen(), colour.getGreen() * k, 2.0f);
        EXPECT_NEAR (actual.getBlue(), colour.getBlue() * k, 2.0f);
    }
};

TEST_F (GesturesViewFrame, cellIsLitAsStronglyAsItsValueAndInactiveCellsInTheDisabledColour)
{
    view->activeGesturesChanged (document.get(), allActive());
    view->getCell (0x201)->setValue (1, 0x10, 0.4);
    view->getCell (0x301)->setValue (1, 0x10, -1.0);
    // The map names only the closed pose of 0x801. Poses missing from a map keep their flags, so
    // 0x201 and 0x301 stay active from the call before.
    GestureConfigMap closedHasNoOutput;
    closedHasNoOutput[0x821] = vimo::GestureConfig (1, 0x20, 0x800);
    view->activeGesturesChanged (document.get(), closedHasNoOutput);
    // A full negative value on an inactive pose: the sign would choose the negative colour, but
    // the inactive state wins and the disabled colour is expected below.
    view->getCell (0x801)->setValue (1, 0x20, -1.0);

    // The value 0.4 becomes alpha 0.4 * 255 = 102, and -1.0 becomes 255 in the negative colour.
    const auto frame = compose (1281, 721);
    // 0x201 at (215, 1, 212, 179), 0x301 beside it, 0x801 at (2, 1, 212, 179).
    expectShown (frame.getPixelAt (300, 90), vimo::VimoDocument::defaultPositiveColour, 102.0f);
    expectShown (frame.getPixelAt (500, 90), vimo::VimoDocument::defaultNegativeColour, 255.0f);
    expectShown (frame.getPixelAt (100, 90), vimo::VimoDocument::defaultDisabledColour, 255.0f);
    EXPECT_EQ (frame.getPixelAt (214, 90), juce::Colours::black) << "the gap between cells";
    EXPECT_EQ (frame.getPixelAt (700, 90), juce::Colours::black) << "a cell with value 0";
}

TEST_F (GesturesViewFrame, barsShowWhatThePortsSent)
{
    // In an id the lowest digit is the hand, the next the pose and the third the kind. So 0x111 is
    // left, open, kind 1, and 0x112 is the same for the right hand, whose bars run mirrored from
    // slot 19.
    view->handleMidiOutput (0x111, vimo::MidiOutputListener::sevenBit, 127);        // left bar 0, full
    view->handleMidiOutput (0x211, vimo::MidiOutputListener::negativeSevenBit, 64); // left bar 1, half, negative
    view->handleChordPlexOutput (0x112, 65535);                                     // right bar 19, full
    // Bars repeat every 21.2 pixels, starting one pixel inside the strip, so bar 1 covers about x
    // 24 to 44. A value of 64 of 127 makes it 89.7 pixels high, with its top near y 630: row 700
    // is inside and row 560 above.
    const auto frame = compose (1281, 721);
    // Left bars at (2, 541, 425, 179), right bars at (854, 541, 425, 179).
    expectShown (frame.getPixelAt (10, 545), vimo::VimoDocument::defaultPositiveColour, 255.0f);
    expectShown (frame.getPixelAt (30, 700), vimo::VimoDocument::defaultNegativeColour, 255.0f);
    EXPECT_EQ (frame.getPixelAt (30, 560), juce::Colours::black) << "above a half-height bar";
    expectShown (frame.getPixelAt (1270, 545), vimo::VimoDocument::defaultPositiveColour, 255.0f);
}

TEST_F (GesturesViewFrame, hiddenHandShowsNeitherCellsNorBarsNorSilhouette)
{
    // Legend and grid lines draw without any value, so for the visible hand they would keep the
    // second frame from being black.
    view->setViewFlags (GesturesViewComponent::allViewFlags & ~GesturesViewComponent::showGesturesLegend &
                        ~GesturesViewComponent::showGridLines);
    view->activeGesturesChanged (document.get(), allActive());
    view->getCell (0x202)->setValue (2, 0x10, 1.0);
    view->handleOscOutput (0x212, 1.0);
    view->setHandOpenness (2, 0x10);
    EXPECT_FALSE (isBlack (compose (1281, 721)));

    // Only hand 1 is shown from here on, while the cell value, the bar and the pose set above all
    // belong to hand 2. The explicit resized call is needed because compose repeats the same size.
    document->setActiveHand (1);
    view->resized();
    EXPECT_TRUE (isBlack (compose (1281, 721)));
}

// The smallest frame that draws is 67 x 45; one pixel less in either direction leaves it black,
// however large the other side is.
TEST_F (GesturesViewFrame, staysBlackBelowTheMinimumSizeOrWithoutAScale)
{
    view->activeGesturesChanged (document.get(), allActive());
    // Lit cells give the smallest frame something to show, so black in the later frames means that
    // drawing stopped and not that there was nothing to draw.
    for (auto* cell : {view->getCell (0x801), view->getCell (0x101)})
        cell->setValue (1, 0x10, 1.0);
    EXPECT_FALSE (isBlack (compose (67, 45)));
    EXPECT_TRUE (isBlack (compose (66, 500)));
    EXPECT_TRUE (isBlack (compose (500, 44)));
    EXPECT_TRUE (isBlack (compose (0, 0)));

    scale = 0.0;
    EXPECT_TRUE (isBlack (compose (640, 360)));
    EXPECT_EQ (view->getScaledWidth(), 0);
    // NaN fails every ordinary comparison, so a plain test for zero or less would let it through.
    // The width of 641 differs from the last one, which makes setSize call resized and the new
    // scale count.
    scale = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (isBlack (compose (641, 360)));
}

TEST_F (GesturesViewFrame, scaleTwoDoublesTheDeviceSizeAndTheGridLines)
{
    scale = 2.0;
    view->setViewFlags (GesturesViewComponent::showGridLines | GesturesViewComponent::mainWindowShown);
    const auto frame = compose (640, 360);
    ASSERT_EQ (frame.getWidth(), 1280);
    ASSERT_EQ (frame.getHeight(), 720);
    // 1280 x 720: cell 0x801 at (1, 2, 212, 178); its outline 2 pixels wide just outside.
    EXPECT_EQ (frame.getPixelAt (50, 0), frame.getPixelAt (50, 1));
    // Two black rows would also pass the equality above, so this check proves that the outline is
    // there.
    EXPECT_NE (frame.getPixelAt (50, 1), juce::Colours::black);
    // Row 2 is the first row of the cell itself, which has no value and so shows nothing.
    EXPECT_EQ (frame.getPixelAt (50, 2), juce::Colours::black);
}

TEST_F (GesturesViewFrame, backgroundPictureAppearsInTheNextFrameUnlessItIsTooLargeForATexture)
{
    juce::Image red (juce::Image::RGB, 100, 100, false);
    // The image was created without clearing its memory, so this fill has to cover all of it.
    red.clear (red.getBounds(), juce::Colours::red);
    document->setBackgroundImage (red);
    // The match is exact: the background is not dimmed by the 0.9 layer that cells go through.
    EXPECT_EQ (compose (640, 360).getPixelAt (320, 3), juce::Colours::red);

    // An empty image takes the background away again.
    document->setBackgroundImage ({});
    EXPECT_EQ (compose (640, 360).getPixelAt (320, 3), juce::Colours::black);

    // The old pictures are released before new ones are made with a limit of 64. The 100-pixel
    // picture is over it, so the frame stays black and the view reports no background.
    view->releaseImages();
    view->createImages (juce::SoftwareImageType(), 64);
    document->setBackgroundImage (red);
    EXPECT_EQ (compose (640, 360).getPixelAt (320, 3), juce::Colours::black);
    EXPECT_FALSE (view->hasBackgroundImage());
}

TEST_F (GesturesViewFrame, silhouetteFollowsTheHandsPose)
{
    view->setViewFlags (GesturesViewComponent::showHands | GesturesViewComponent::mainWindowShown);
    // 1281 x 721: the left silhouette's square is (0, 40, 640, 640); the
    // palm sits below its middle.
    EXPECT_EQ (compose (1281, 721).getPixelAt (320, 500), juce::Colours::black);
    // A pose brings up the silhouette and openness 0 removes it, so the same pixel goes from black
    // to drawn and back.
    view->setHandOpenness (1, 0x10);
    EXPECT_NE (compose (1281, 721).getPixelAt (320, 500), juce::Colours::black);
    view->setHandOpenness (1, 0);
    EXPECT_EQ (compose (1281, 721).getPixelAt (320, 500), juce::Colours::black);
    view->setHandOpenness (3, 0x10); // no such hand
    EXPECT_EQ (compose (1281, 721).getPixelAt (320, 500), juce::Colours::black);
}

TEST_F (GesturesViewFrame, legendPicturesAreDrawnCentredAtTheirOwnSize)
{
    view->setViewFlags (GesturesViewComponent::showGesturesLegend | GesturesViewComponent::mainWindowShown);
    // The centre is 277 + 44 = 321 across and 46 + 44 = 90 down. Column 270 is inside the cell but
    // 7 pixels left of the picture, so a picture stretched to the cell would fail there.
    const auto frame = compose (1281, 721);
    // Cell 0x201 (215, 1, 212, 179): the 88-pixel picture at (277, 46), its
    // white symbol across the middle of its black disc.
    EXPECT_EQ (frame.getPixelAt (321, 90), juce::Colours::white);
    EXPECT_EQ (frame.getPixelAt (270, 90), juce::Colours::black);
}

TEST_F (GesturesViewFrame, badIdsAndValuesAreTakenWithoutHarm)
{
    // Valid hands are 1 and 2 and valid kinds 0x100 to 0xA00. These ids have no hand, a third
    // hand, a kind past the last, nothing at all and every bit set.
    for (vimo::GestureId id : {0x100u, 0x103u, 0xB01u, 0u, 0xFFFFFFFFu})
        EXPECT_EQ (view->getRenderer (id), nullptr) << id;
    view->handleMidiOutput (0x110, 0, 127);
    view->handleMidiOutput (0xB11, 0, 127);
    view->handleMidiOutput (0x111, 7, 127); // no such kind
    view->handleOscOutput (0x113, 1.0);
    // 0x211 is a real bar, left slot 1, so this call is taken: NaN is stored as 0, yet the mode
    // changes to bipolar, which the last check uses to tell it from an ignored call.
    view->handleOscOutput (0x211, std::numeric_limits<double>::quiet_NaN());
    view->setHandOpenness (0, 0x10);
    view->setHandOpenness (3, 0x10);
    for (int hand : {1, 2})
        for (int bar = 0; bar < vimo::HandValueBars::numBars; ++bar)
            EXPECT_EQ (view->getValueBars (hand).getValue (bar), 0.0f) << hand << " " << bar;
    EXPECT_EQ (view->getValueBars (1).getMode (1), vimo::HandValueBars::bipolar);
}

TEST_F (GesturesViewFrame, activeFlagsFollowTheEnabledPoseOrItsTwin)
{
    using vimo::GestureConfig;
    // A pose of the left hand's kind 0x200. Channel oscChannel gives it an output; channel 1
    // counts as none in the checks below.
    auto config = [] (int pose, bool enabled, bool output)
    {
        GestureConfig c (1, pose, 0x200);
        c.enabled = enabled;
        c.channel = output ? GestureConfig::oscChannel : 1;
        return c;
    };
    // isActive answers for the pose of the last value, so the open pose is set first on every
    // call.
    auto isOpenActive = [&]
    {
        view->getCell (0x201)->setValue (1, 0x10, 1.0);
        return view->getCell (0x201)->isActive();
    };
    // Each call passes a fresh map, so a pose not listed is absent rather than switched off. The
    // view keeps its flags between calls, which makes the order of the steps below part of the
    // test.
    auto apply = [&] (std::initializer_list<GestureConfig> configs)
    {
        GestureConfigMap map;
        for (const auto& c : configs)
            map[c.getGestureId()] = c;
        view->activeGesturesChanged (document.get(), map);
    };

    EXPECT_FALSE (isOpenActive()) << "off until told";
    apply ({config (0x10, true, true)});
    EXPECT_TRUE (isOpenActive());
    apply ({config (0x10, true, false)});
    EXPECT_FALSE (isOpenActive());
    apply ({config (0x10, false, false), config (0x20, true, true)});
    EXPECT_TRUE (isOpenActive()) << "a disabled pose takes its enabled twin's output";
    apply ({config (0x20, true, false)});
    EXPECT_TRUE (isOpenActive()) << "an absent pose keeps its flag";
    apply ({config (0x10, false, true)});
    EXPECT_TRUE (isOpenActive()) << "disabled without a twin: unchanged";
}

TEST_F (GesturesViewFrame, doubleClickHitTestFindsTheCellUnderTheDevicePoint)
{
    // Composing gives the view its size, and with it the cell layout that the hit test searches.
    compose (1281, 721);
    EXPECT_EQ (view->getCellAt ({2, 1}), 0x801u);
    // The far corner of the cell: 2 + 212 - 1 = 213 and 1 + 179 - 1 = 179 are its last column and
    // row.
    EXPECT_EQ (view->getCellAt ({213, 179}), 0x801u);
    EXPECT_EQ (view->getCellAt ({214, 90}), 0u) << "a grid gap";
    EXPECT_EQ (view->getCellAt ({100, 600}), 0u) << "the bars";
    EXPECT_EQ (view->getCellAt ({500, 600}), 0x101u);

    document->setActiveHand (2);
    view->resized();
    // With the left hand hidden, no point may lead to one of its cells. Sampling every fifth pixel
    // cannot step over a cell, since cells are far larger.
    for (int x = 0; x < 1281; x += 5)
        for (int y = 0; y < 721; y += 5)
        {
            // An id of 0 means no cell at this point, which is fine in gaps and over the bars.
            if (const auto id = view->getCellAt ({x, y}))
            {
                ASSERT_EQ (id & 0xf, 2u) << x << ", " << y;
            }
        }
}

TEST_F (GesturesViewFrame, cellsTakeNoUpdatesWhileTheViewIsHiddenButHandsStillChangePose)
{
    // getRenderer is the way updates reach a cell and gives null while the view is hidden, whereas
    // getCell reaches the cell directly.
    EXPECT_EQ (view->getRenderer (0x201), view->getCell (0x201));
    view->setVisible (false);
    EXPECT_EQ (view->getRenderer (0x201), nullptr);
    view->setHandOpenness (2, 0x20);
    EXPECT_EQ (view->getHandRenderer (2).getOpenness(), 0x20);
    view->setVisible (true);
    EXPECT_NE (view->getRenderer (0x201), nullptr);
}

TEST_F (GesturesViewFrame, backgroundFrameRateIsFourOnlyWhenLimited)
{
    // A reference, so each check reads the limiter as the calls in between have left it. Periods
    // are whole milliseconds: 1000 / 30 = 33 and 1000 / 4 = 250.
    const auto& limiter = view->getFrameRateLimiter();
    EXPECT_EQ (limiter.getForegroundPeriod(), 0);
    view->setBackgroundFrameRateLimited (true);
    EXPECT_EQ (limiter.getForegroundPeriod(), 33);
    EXPECT_EQ (limiter.getBackgroundPeriod(), 250);
    view->setBackgroundFrameRateLimited (false);
    EXPECT_EQ (limiter.getBackgroundPeriod(), 33);
}

} // namespace
