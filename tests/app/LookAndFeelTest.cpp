/*
 * Draws with VimoLookAndFeel into in-memory images and checks the resulting pixels, so no window
 * has to be shown. A Canvas supplies the transparent image, a juce::Graphics in an inner scope
 * does the drawing, and the pixels are read after that scope has closed. The parameterised test
 * takes a toggle button through its states and through sizes too small for a background. The
 * remaining tests check an ordinary button, the popup menu background and the colour table.
 */
#include "app/VimoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{

// The image starts cleared to transparent, so an alpha above zero anywhere can only come from the
// drawing under test.
struct Canvas
{
    explicit Canvas (int w, int h) : image (juce::Image::ARGB, w, h, true) {}

    // The most opaque pixel, which for a flat fill or text is its own colour.
    juce::Colour strongestPixel() const
    {
        // The comparison below is strict, so a blank image gives back this transparent black, and
        // among equally opaque pixels the first in row order wins.
        juce::Colour best (0x00000000);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    }

    bool isBlank() const { return strongestPixel().getAlpha() == 0; }

    juce::Image image;
};

// An expectTextAlpha of 0 means that the text is not checked for that case. expectTextRgb carries
// no alpha; the test adds it before building a colour.
struct ToggleCase
{
    const char* name;
    int width, height;
    bool on, enabled;
    bool expectBackground;
    bool expectOutline;
    juce::uint32 expectTextRgb;
    juce::uint8 expectTextAlpha;
};

// Names the case in listings and failures instead of dumping its bytes.
void PrintTo (const ToggleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToggleButtonDrawing : public ::testing::TestWithParam<ToggleCase>
{
};

TEST_P (ToggleButtonDrawing, drawsBackgroundAndTextByStateOnly)
{
    const auto& c = GetParam();
    vimo::VimoLookAndFeel look;
    juce::TextButton button ("On");
    // Marks the button as a toggle. The plain button test further down leaves this unset.
    button.setClickingTogglesState (true);
    button.setToggleState (c.on, juce::dontSendNotification);
    button.setEnabled (c.enabled);
    button.setSize (c.width, c.height);

    Canvas background (c.width, c.height);
    {
        // The context lives in its own scope so that it is finished before the image is read.
        juce::Graphics g (background.image);
        // The base colour is opaque red and both mouse flags are true. A fill that used this
        // colour unchanged would fail the check for an alpha of 0.3.
        look.drawButtonBackground (g, button, juce::Colours::red, true, true);
    }
    EXPECT_EQ (! background.isBlank(), c.expectBackground);
    if (c.expectBackground)
    {
        // Centre: the translucent white fill; the edge is opaque only with the outline.
        const auto centre = background.image.getPixelAt (c.width / 2, c.height / 2);
        EXPECT_NEAR (centre.getFloatAlpha(), 0.3f, 0.02f);
        EXPECT_EQ (centre.getRed(), 255);
        // Row 1 lies on the outline. The fill alone has an alpha of about 0.3 * 255 = 77, below
        // the limit of 128, so only an outline can lift the pixel above it.
        const auto edge = background.image.getPixelAt (c.width / 2, 1);
        EXPECT_EQ (edge.getAlpha() > 0x80, c.expectOutline) << std::hex << edge.getARGB();
    }

    Canvas text (c.width, c.height);
    {
        juce::Graphics g (text.image);
        look.drawButtonText (g, button, true, true);
    }
    // The cases that are too small stop here: drawButtonText has run for them, but its result is
    // left open.
    if (c.expectTextAlpha == 0)
        return;
    const auto strongest = text.strongestPixel();
    // The added alpha makes the colour opaque so that its channels compare directly. The text's
    // own alpha is checked separately below.
    const juce::Colour expected (c.expectTextRgb | 0xff000000u);
    // Premultiplied storage rounds a channel by a step or two.
    for (auto [got, want] : {std::pair{strongest.getRed(), expected.getRed()},
                             {strongest.getGreen(), expected.getGreen()},
                             {strongest.getBlue(), expected.getBlue()}})
        EXPECT_LE (std::abs ((int)got - (int)want), 4) << std::hex << strongest.getARGB();
    EXPECT_LE (std::abs ((int)strongest.getAlpha() - (int)c.expectTextAlpha), 2);
}

// A side of 3 pixels is already too small for a background. The lambda at the end turns each case
// name into a test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    VimoLookAndFeel, ToggleButtonDrawing,
    ::testing::Values (ToggleCase{"offShowsOnlyDimText", 60, 24, false, true, false, false, 0xffffff, 0x66},
                       ToggleCase{"onShowsFillOutlineAndText", 60, 24, true, true, true, true, 0xffffff, 0x88},
                       ToggleCase{"onDisabledHasNoOutline", 60, 24, true, false, true, false, 0x333333, 0xff},
                       ToggleCase{"tooNarrowHasNoBackground", 3, 24, true, true, false, false, 0, 0},
                       ToggleCase{"tooLowHasNoBackground", 60, 3, true, true, false, false, 0, 0}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (VimoLookAndFeel, plainButtonIsDrawnByTheClassicLookInTheTableColour)
{
    vimo::VimoLookAndFeel look;
    juce::TextButton button ("ok");
    // findColour asks the button's look, so without this the colour would come from the default
    // look instead of the table.
    button.setLookAndFeel (&look);
    button.setSize (60, 24);

    Canvas canvas (60, 24);
    {
        juce::Graphics g (canvas.image);
        look.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), false, false);
    }
    EXPECT_FALSE (canvas.isBlank());
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffacacac));
    button.setLookAndFeel (nullptr);
}

TEST (VimoLookAndFeel, popupMenuBackgroundIsFlat)
{
    vimo::VimoLookAndFeel look;
    Canvas canvas (40, 30);
    {
        juce::Graphics g (canvas.image);
        look.drawPopupMenuBackground (g, 40, 30);
    }
    // First, middle and last pixel of the 40 by 30 image; a gradient or a border would make at
    // least one of them differ.
    for (auto [x, y] : {std::pair{0, 0}, {20, 15}, {39, 29}})
        EXPECT_EQ (canvas.image.getPixelAt (x, y).getARGB(), 0xffeeeeeeu);
}

TEST (VimoLookAndFeel, colourTableOverridesOnlyItsEightEntries)
{
    vimo::VimoLookAndFeel look;
    juce::LookAndFeel_V2 classic;
    const std::pair<int, juce::uint32> changed[] = {
        {juce::TextEditor::focusedOutlineColourId, 0x00000000}, {juce::TextEditor::outlineColourId, 0x00000000},
        {juce::ComboBox::outlineColourId, 0x00000000},          {juce::ComboBox::buttonColourId, 0xffacacac},
        {juce::TextButton::buttonColourId, 0xffacacac},         {juce::ScrollBar::thumbColourId, 0xff999999},
        {juce::ScrollBar::trackColourId, 0xff666666},           {juce::PopupMenu::backgroundColourId, 0xffeeeeee},
    };
    for (auto [id, argb] : changed)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;

    // Three ids outside the table, compared with a fresh LookAndFeel_V2, stand as samples for the
    // entries left alone.
    for (int id :
         {(int)juce::TextButton::textColourOffId, (int)juce::PopupMenu::textColourId, (int)juce::Slider::thumbColourId})
        EXPECT_EQ (look.findColour (id), classic.findColour (id)) << std::hex << id;
}

} // namespace
