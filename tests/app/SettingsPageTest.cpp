/*
 * Tests the settings page in both directions, along with the colour popup it uses. Going one way,
 * a test changes the document and refresh() shows it on the page; going the other, a control is
 * operated and the document's setter must have received the value. Sliders, button clicks and
 * juce::Value listeners report through the message loop, so messages are pumped before such
 * results are read. Most settings are stored without an undo step, while the hand boundaries are
 * recorded as one step per drag. Further tests load broken and oversized background images and
 * keep swatches across a settings restart.
 */
#include "app/PopupColourSelector.h"
#include "app/SettingsComponent.h"
#include "app/StoredSettings.h"
#include "engine/AccessPoints.h"
#include "engine/VimoDocument.h"

#include "tests/support/MessagePump.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimo;

// One page over one current document, as the application holds them.
struct SettingsPage : testing::Test
{
    void SetUp() override { AccessPoints::setDocument (&document); }

    void TearDown() override
    {
        // Closes message boxes a test may have left open, so they do not reach into the next one.
        // The manager is null if nothing modal was ever shown.
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
        // Lets the cancelled boxes finish while the document is still the current one.
        test::pumpMessages (10);
        AccessPoints::setDocument (nullptr);
    }

    // Refreshes the page and delivers the asynchronous slider and value reports.
    void refresh()
    {
        page.updateFromDocument (&document);
        test::pumpMessages (30);
    }

    int undoSteps() { return document.getUndoManager().getNumActionsInCurrentTransaction() > 0 ? 1 : 0; }

    // Declared before the page and therefore destroyed after it.
    VimoDocument document;
    SettingsComponent page;
    test::TemporaryFolder folder;
};

TEST_F (SettingsPage, refreshShowsEveryDocumentSettingAndWritesNothingBack)
{
    // The box can only select a device it lists, so the list is filled before the document's name
    // is shown.
    page.setMidiOutputDevices ({"Null Device", "Synth A", "Synth B"});
    document.setMidiOutputName ("Synth B");
    document.setMidiDecimation (120);
    document.setOscHostname ("stage.local");
    document.setOscPortNumber (9001);
    document.setOscDecimation (40);
    document.setOscEnabled (true);
    document.setColours (juce::Colour (0xff112233), juce::Colour (0x80445566), juce::Colour (0xff778899));
    document.setSmoothing (35);
    document.setActiveHand (2);
    // Cleared after the last setter, so that a control writing back during the refresh would show
    // up as a change.
    document.setChangedFlag (false);

    refresh();
    EXPECT_EQ (page.midiOutput.getText(), "Synth B");
    EXPECT_EQ (page.midiDecimation.getValue(), 120.0);
    EXPECT_EQ (page.oscHost.getText(), "stage.local");
    EXPECT_EQ (page.oscPort.getText(), "9001");
    EXPECT_EQ (page.oscDecimation.getValue(), 40.0);
    EXPECT_TRUE (page.oscEnabled.getToggleState());
    EXPECT_EQ (page.positiveEditor->getColour(), juce::Colour (0xff112233));
    EXPECT_EQ (page.negativeEditor->getColour(), juce::Colour (0x80445566));
    EXPECT_EQ (page.negativeColour.toString(), "80445566"); // the short form
    EXPECT_EQ (page.smoothing.getValue(), 35.0);
    EXPECT_TRUE (page.rightHand.getToggleState());
    EXPECT_FALSE (page.bothHands.getToggleState());
    EXPECT_FALSE (document.hasChangedSinceSaved());

    // An unplugged device shows no selection; the document keeps its name.
    page.setMidiOutputDevices ({"Null Device"});
    refresh();
    // -1 means that no entry is selected.
    EXPECT_EQ (page.midiOutput.getSelectedItemIndex(), -1);
    EXPECT_EQ (document.getMidiOutputName(), "Synth B");

    // An active hand outside 0..2 leaves the buttons as they are.
    document.setActiveHand (3);
    refresh();
    EXPECT_TRUE (page.rightHand.getToggleState());
}

TEST_F (SettingsPage, valuesBeyondTheSlidersAreShownClampedAndStoredBackAsAChange)
{
    // Both values lie beyond their sliders, which end at 500 and 100. The sliders' own reports,
    // delivered by refresh(), write the limited values back to the document.
    document.setMidiDecimation (800);
    document.setSmoothing (1000);
    document.setChangedFlag (false);

    refresh();
    EXPECT_EQ (page.midiDecimation.getValue(), 500.0);
    EXPECT_EQ (page.smoothing.getValue(), 100.0);
    EXPECT_EQ (document.getMidiDecimation(), 500);
    EXPECT_EQ (document.getSmoothing(), 100);
    EXPECT_TRUE (document.hasChangedSinceSaved());
}

TEST_F (SettingsPage, everyControlReachesItsDocumentSetterWithoutAnUndoStep)
{
    page.setMidiOutputDevices ({"Null Device", "Synth A"});
    // Delivers reports still waiting from the first display, so they cannot overwrite the values
    // set below.
    refresh();

    page.midiOutput.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (document.getMidiOutputName(), "Synth A");

    page.midiDecimation.setValue (250.7, juce::sendNotificationSync);
    page.oscDecimation.setValue (17.0, juce::sendNotificationSync);
    page.smoothing.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (document.getMidiDecimation(), 251); // the slider's step of 1 rounds first
    EXPECT_EQ (document.getOscDecimation(), 17);
    EXPECT_EQ (document.getSmoothing(), 12);

    page.oscEnabled.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (document.isOscEnabled());

    page.leftHand.triggerClick();
    // triggerClick posts its click, unlike the synchronous changes above, so the document is
    // updated only after pumping.
    test::pumpMessages (20);
    EXPECT_EQ (document.getActiveHand(), 1);
    page.leftHand.triggerClick(); // already on: stores 1 again
    test::pumpMessages (20);
    EXPECT_EQ (document.getActiveHand(), 1);

    // The colour travels as ARGB hex text in a juce::Value, which tells its listeners later, from
    // the message loop.
    page.positiveColour = "FF00FF00";
    test::pumpMessages (20);
    EXPECT_EQ (document.getPositiveColour(), juce::Colour (0xff00ff00));
    // The other two colours must not change when only one is edited.
    EXPECT_EQ (document.getNegativeColour(), VimoDocument::defaultNegativeColour);
    EXPECT_EQ (document.getDisabledColour(), VimoDocument::defaultDisabledColour);

    EXPECT_FALSE (document.getUndoManager().canUndo());
}

TEST_F (SettingsPage, hostAndPortTextIsStoredAsTypedOnReturnAndFocusLoss)
{
    struct Case
    {
        const char* host;
        const char* port;
        int storedPort;
    };
    // The text goes in without being checked: an empty port becomes 0, and 99999 is kept although
    // it lies outside the range of port numbers.
    const Case cases[] = {
        {"", "", 0},
        {" a host with spaces ", "99999", 99999},
        {"h\xc3\xb6st.\xe6\x97\xa5\xe6\x9c\xac", "0", 0},
        {"10.0.0.7", "8000", 8000},
    };
    // Flips each round, so the first and third cases commit with the return key and the second and
    // fourth by losing focus.
    bool viaReturn = true;
    for (const auto& c : cases)
    {
        // juce::String takes a plain char pointer as ASCII, so the UTF-8 host names must be
        // converted explicitly.
        const auto host = juce::String::fromUTF8 (c.host);
        SCOPED_TRACE (host);
        // Without a change message, so that only the handlers below can store the text.
        page.oscHost.setText (host, false);
        page.oscPort.setText (c.port, false);
        if (viaReturn)
        {
            page.textEditorReturnKeyPressed (page.oscHost);
            page.textEditorReturnKeyPressed (page.oscPort);
        }
        else
        {
            page.textEditorFocusLost (page.oscHost);
            page.textEditorFocusLost (page.oscPort);
        }
        viaReturn = ! viaReturn;
        EXPECT_EQ (document.getOscHostname(), host);
        EXPECT_EQ (document.getOscPortNumber(), c.storedPort);
    }

    // The port field takes no more than five digits.
    page.oscPort.setText ({}, false);
    // Typed input passes the field's filter: the x is refused and the digits are cut after the
    // fifth. The field was emptied first so that all five places are free.
    page.oscPort.insertTextAtCaret ("1234567x");
    EXPECT_EQ (page.oscPort.getText(), "12345");
}

TEST_F (SettingsPage, badBackgroundFilesWarnAndKeepTheImageWhileHugeImagesAreShrunkToWhatOpensAgain)
{
    // Has a size that none of the files below share, and must survive each failed load.
    juce::Image previous (juce::Image::RGB, 4, 3, true);
    document.setBackgroundImage (previous);

    juce::MemoryOutputStream png;
    // A valid picture in memory, from which the shortened, damaged and good files are made.
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 40, 30, true), png);
    const auto truncated = folder.file ("truncated.png");
    truncated.replaceWithData (png.getData(), png.getDataSize() / 3);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 40, 30, true), jpeg);
    const auto truncatedJpeg = folder.file ("truncated.jpg");
    truncatedJpeg.replaceWithData (jpeg.getData(), jpeg.getDataSize() / 2);
    auto damagedBytes = png.getMemoryBlock();
    // A PNG ends with 12 bytes of IEND chunk, preceded by the 4-byte checksum of the pixel chunk.
    // 20 bytes from the end is thus still pixel data: the header reads normally and the error
    // shows only on decoding.
    static_cast<char*> (damagedBytes.getData())[damagedBytes.getSize() - 20] ^= 0x5a; // inside the pixel data
    const auto damaged = folder.file ("damaged.png");
    damaged.replaceWithData (damagedBytes.getData(), damagedBytes.getSize());
    const auto text = folder.file ("notes.png");
    // The name promises a PNG but the content is text, so the extension alone must not be enough.
    text.replaceWithText ("no picture here");

    for (const auto& bad : {truncated, damaged, truncatedJpeg, text, folder.file ("missing.png")})
    {
        SCOPED_TRACE (bad.getFileName());
        EXPECT_FALSE (page.chooseBackgroundImage (bad));
        // Index 0 is the modal component in front, here the warning that the failed load opened.
        auto* box = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Invalid image file");
        // Closes the warning so that the next round finds its own box.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        // juce::Image compares by shared pixel data, so this checks for the very same image and
        // not for an equal copy.
        EXPECT_EQ (document.getBackgroundImage(), previous);
    }

    const auto good = folder.file ("good.png");
    good.replaceWithData (png.getData(), png.getDataSize());
    EXPECT_TRUE (page.chooseBackgroundImage (good));
    EXPECT_EQ (document.getBackgroundImage().getWidth(), 40);

    // Clear stores the empty image and counts as a change even with none set.
    page.clearButton.triggerClick();
    test::pumpMessages (20);
    EXPECT_FALSE (document.getBackgroundImage().isValid());

    struct Size
    {
        int w, h, expectedW, expectedH;
    };
    // Neither side may exceed 8192, nor the area 8192 * 4320 = 35389440 pixels. Results round
    // down: 9000 by 90 gives 90 * 8192 / 9000 = 81.92, so 81. For 6000 by 6000 the area decides,
    // and its square root is about 5948.9, so 5948. The last two sizes fit and stay as they are.
    for (const auto& s : {Size{9000, 90, 8192, 81}, Size{100, 8193, 99, 8192}, Size{6000, 6000, 5948, 5948},
                          Size{8192, 4320, 8192, 4320}, Size{640, 480, 640, 480}})
    {
        SCOPED_TRACE (juce::String (s.w) + "x" + juce::String (s.h));
        // One uncleared byte per pixel keeps the large test images cheap; only their sizes matter.
        const auto fitted =
            SettingsComponent::fitToDocumentLimits (juce::Image (juce::Image::SingleChannel, s.w, s.h, false));
        EXPECT_EQ (fitted.getWidth(), s.expectedW);
        EXPECT_EQ (fitted.getHeight(), s.expectedH);
        // Widened before multiplying so that a wrong, much larger size cannot overflow int.
        EXPECT_LE ((juce::int64)fitted.getWidth() * fitted.getHeight(), (juce::int64)8192 * 4320);
    }
}

TEST_F (SettingsPage, boundarySlidersUseTheirScalesAndADragStoresAllTwelveValuesOfThatHandInOneUndoStep)
{
    // Minimum and maximum in turn for x, y, z, pitch, roll and yaw. Some lie outside the slider
    // scales: 300 is above the x maximum of 250, and 50 is below the y minimum of 100.
    document.setLeftHandBoundaries (0, 300, 50, 400, 25, 225, 0.1, 0.7, 0.0, 3.1415926536, 0.2, 1.2);
    document.getUndoManager().clearUndoHistory();
    // A copy, so that it can be compared after the drag.
    const auto rightBefore = document.getRightHandBoundaries();
    refresh();

    // Sliders show percentages of their scale in steps of 0.1. A pitch of 0.7 on a scale of 1.5708
    // is 44.56 %, shown as 44.6.
    EXPECT_DOUBLE_EQ (page.boundarySlider (SettingsComponent::left, SettingsComponent::pitch).getMaxValue(), 44.6);
    EXPECT_DOUBLE_EQ (page.boundarySlider (SettingsComponent::left, SettingsComponent::x).getMaxValue(), 100.0);
    EXPECT_DOUBLE_EQ (page.boundarySlider (SettingsComponent::left, SettingsComponent::y).getMinValue(), 0.0);
    EXPECT_DOUBLE_EQ (page.boundarySlider (SettingsComponent::left, SettingsComponent::roll).getMaxValue(), 100.0);

    // The up/down maximum thumb dragged from 100 % to 50 %.
    auto& upDown = page.boundarySlider (SettingsComponent::left, SettingsComponent::y);
    upDown.setMaxValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (document.getLeftMaxY(), 400.0); // nothing until the drag ends
    document.getUndoManager().beginNewTransaction();
    // Called directly in place of a mouse release; this is the moment at which the values are
    // stored.
    page.sliderDragEnded (&upDown);

    const auto& stored = document.getLeftHandBoundaries().values;
    const double expected[] = {0, 250, 100, 250, 25, 225, 0.1 * 100 / 1.5707963268, 0, 0, 3.1415926536, 0, 0};
    // Only y was dragged, yet x changes from 300 to 250 as well, because all twelve values are
    // read back from the sliders.
    EXPECT_DOUBLE_EQ (stored[HandBoundaries::maxX], 250.0); // clamped to the scale
    EXPECT_DOUBLE_EQ (stored[HandBoundaries::minY], 100.0);
    // The y scale runs from 100 to 400, so 50 % is 100 + 0.5 * 300 = 250.
    EXPECT_DOUBLE_EQ (stored[HandBoundaries::maxY], 250.0);
    EXPECT_DOUBLE_EQ (stored[HandBoundaries::minZ], expected[4]);
    // The rounded 44.6 % of 1.5707963268 replaces the original 0.7.
    EXPECT_NEAR (stored[HandBoundaries::maxPitch], 0.70057516, 1e-8);
    EXPECT_NEAR (stored[HandBoundaries::maxRoll], 3.1415926536, 1e-12);
    // The tolerance is just over half a step: 0.05 % of 1.5708 is about 0.000785.
    EXPECT_NEAR (stored[HandBoundaries::maxYaw], 1.2, 0.0008); // to the nearest 0.1 % step
    EXPECT_EQ (document.getRightHandBoundaries(), rightBefore);

    // One undo restores all twelve, and the refresh moves the sliders back.
    ASSERT_TRUE (document.getUndoManager().canUndo());
    document.getUndoManager().undo();
    EXPECT_FALSE (document.getUndoManager().canUndo());
    // The original values return exactly, including those outside the scales, since undo restores
    // the stored numbers and not the slider positions.
    EXPECT_EQ (document.getLeftMaxX(), 300.0);
    EXPECT_EQ (document.getLeftMinY(), 50.0);
    EXPECT_EQ (document.getLeftMaxPitch(), 0.7);
    refresh();
    EXPECT_DOUBLE_EQ (upDown.getMaxValue(), 100.0);

    // A drag of the right hand that ends where it began still records one step.
    page.sliderDragEnded (&page.boundarySlider (SettingsComponent::right, SettingsComponent::yaw));
    // The undo above emptied the history, so this step can only come from the right hand's drag.
    EXPECT_TRUE (document.getUndoManager().canUndo());
    page.sliderDragEnded (&page.midiDecimation); // not a boundary: nothing
}

TEST_F (SettingsPage, colourPopupWritesOnlyNewColoursInDisplayFormAndResetRestoresTheDefault)
{
    juce::Value shared ("ff123456");
    int writes = 0;
    // Value listeners are told through the message loop, so the count is meaningful only after
    // pumping.
    struct Counter : juce::Value::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void valueChanged (juce::Value&) override { ++n; }
    } counter (writes);
    shared.addListener (&counter);

    PopupColourSelector popup (shared, VimoDocument::defaultPositiveColour, true);
    EXPECT_EQ (popup.getSelector().getCurrentColour(), juce::Colour (0xff123456));

    popup.setColour (juce::Colour (0xff123456)); // the colour already set
    test::pumpMessages (10);
    // Setting the colour already shown writes nothing, not even the same colour in upper-case
    // form.
    EXPECT_EQ (writes, 0);

    popup.getResetButton().triggerClick();
    test::pumpMessages (20);
    EXPECT_EQ (shared.toString(), "FF009FFF");
    // The reset is the only write so far.
    EXPECT_EQ (writes, 1);

    // An empty text shows and edits the default.
    shared = juce::String();
    ColourEditorComponent swatch (nullptr, shared, juce::Colour (0xff555555), true);
    EXPECT_EQ (swatch.getColour(), juce::Colour (0xff555555));
    PopupColourSelector emptyPopup (shared, juce::Colour (0xff555555), false);
    EXPECT_EQ (emptyPopup.getSelector().getCurrentColour(), juce::Colour (0xff555555));
    // The last constructor argument decides whether the reset button is shown.
    EXPECT_FALSE (emptyPopup.getResetButton().isVisible());
    // counter is destroyed before shared, so it must be taken off the listener list first.
    shared.removeListener (&counter);
}

TEST_F (SettingsPage, aSwatchChangedInThePopupIsThereAfterTheSettingsRestart)
{
    const auto file = folder.file ("VIMO.settings");
    {
        // The inner scope ends the first settings object, so the second one below has to get the
        // colour from the file.
        StoredSettings settings (file);
        juce::Value value ("ff000000");
        PopupColourSelector popup (value, juce::Colours::black, true, &settings);
        // Stops here if the count is wrong, because the next step relies on index 5 existing.
        ASSERT_EQ (popup.getSelector().getNumSwatches(), 24);
        popup.getSelector().setSwatchColour (5, juce::Colour (0xff336699));
    }
    StoredSettings again (file);
    EXPECT_EQ (again.swatchColours[5], juce::Colour (0xff336699));
    // The neighbouring swatch still has its default, so the change went to the right index alone.
    EXPECT_EQ (again.swatchColours[4], StoredSettings::getDefaultSwatchColour (4));
}

} // namespace
