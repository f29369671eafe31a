/*
 * Checks how a document is written to disk and read back. Most tests build a VimoDocument or a
 * small XML text, save or load it in a temporary folder and compare the result through the
 * getters; number formatting, base64 and image sizes are also tested directly on VimoFileFormat.
 * The loading tests share one contract: a file either fails with a single message and leaves the
 * document as it was, or it loads and values that cannot be used are replaced by defaults. Helpers
 * at the top wrap XML bodies, fill gesture configs and find the first place where two trees
 * differ.
 */
#include "engine/VimoFileFormat.h"
#include "tests/engine/DocumentTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <random>

using namespace vimo;
using namespace vimo::test;

namespace
{
const juce::File dataDir{VIMO_TEST_DATA_DIR};

// Each test gets its own folder. Pending messages are delivered before a test starts and the
// global AccessPoints are cleared after it, so one test does not act on what another left behind.
struct VimoFileTest : testing::Test
{
    void SetUp() override { deliverPendingMessages(); }
    void TearDown() override { AccessPoints::reset(); }

    TemporaryFolder folder;
};

// First difference between two trees (tags, attributes in order, children), or empty.
std::string firstDifference (const juce::XmlElement& a, const juce::XmlElement& b, const std::string& path = "")
{
    // The path grows by one tag per level, so a result reads like "/vimo/leap/osc: portnumber=1 vs
    // 2", with the value from a first.
    const auto here = path + "/" + a.getTagName().toStdString();
    if (a.getTagName() != b.getTagName())
        return here + ": tag " + b.getTagName().toStdString();
    // The counts are compared before each loop, so an index that is valid in a is valid in b too.
    // Attributes are compared by position: the same set in another order is a difference.
    if (a.getNumAttributes() != b.getNumAttributes())
        return here + ": attribute count";
    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return here + ": " + a.getAttributeName (i).toStdString() + "=" + a.getAttributeValue (i).toStdString() +
                   " vs " + b.getAttributeName (i).toStdString() + "=" + b.getAttributeValue (i).toStdString();
    if (a.getNumChildElements() != b.getNumChildElements())
        return here + ": child count";
    for (int i = 0; i < a.getNumChildElements(); ++i)
    {
        const auto* ca = a.getChildElement (i);
        const auto* cb = b.getChildElement (i);
        // Text nodes are compared by their content and end here; the recursion below is for
        // elements, which have tags and attributes.
        if (ca->isTextElement() || cb->isTextElement())
        {
            if (ca->getText() != cb->getText())
                return here + ": text";
            continue;
        }
        // The search goes depth first and stops at the first mismatch, so the message names the
        // earliest difference in document order.
        const auto d = firstDifference (*ca, *cb, here);
        if (! d.empty())
            return d;
    }
    return {};
}

GestureConfig makeConfig (GestureId id, int seed)
{
    // Spreads the seed over the fields with different divisors, so that a field which is lost or
    // swapped with another shows up for some slot. The results stay in range: seed % 130 - 1 gives
    // -1 to 128, and seed % 201 - 100 gives -100 to 100. Seed 1, for example, yields 0 for the
    // first, -99 for the second and -93 for the variant with seed * 7. Factors such as 0.1 give
    // fractions that binary cannot hold exactly, which tests the precision of the written numbers.
    return GestureConfig ((int)getGestureHand (id), (int)getGestureOpenness (id), (int)getGestureType (id),
                          seed % 2 == 0, (std::uint32_t) (1 + seed % 18), seed % 130 - 1, seed % 201 - 100,
                          (seed * 7) % 201 - 100, seed % 3 == 0, seed % 5 == 0, seed % 2, 0.1 * seed, seed % 4 == 0,
                          seed % 50 + 0.25, 50.0 + seed % 50, -100.0 + seed * 0.3, (std::uint32_t) (seed * 11),
                          (std::uint32_t) (seed * 13), seed % 3, (seed * 3) % 130 - 1, seed % 6 == 0);
}

juce::String asJuceBase64 (const void* data, size_t size)
{
    // JUCE's own form, not standard base64: the byte count in decimal, a dot, then the characters.
    return juce::MemoryBlock (data, size).toBase64Encoding();
}

juce::String documentWithBody (const juce::String& rootAttributes, const juce::String& body)
{
    // The body already sits two levels deep, inside vimo and leap. The nesting tests below count
    // on these two levels.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vimo " + rootAttributes + "><leap>" + body + "</leap></vimo>";
}

juce::File writeText (const TemporaryFolder& folder, const juce::String& text, const juce::String& name = "doc.vimo")
{
    const auto file = folder.file (name);
    // Replaces the whole file, so calls in a loop can use the same default name.
    file.replaceWithText (text);
    return file;
}
} // namespace

TEST_F (VimoFileTest, defaultDocumentMatchesTheGoldenFile)
{
    VimoDocument document;
    const auto target = folder.file ("default.vimo");
    ASSERT_TRUE (document.saveDocument (target).wasOk());

    // Both files are parsed and compared as trees, so line breaks and indentation between elements
    // do not matter. The checks on the raw text further down cover what parsing hides: the XML
    // declaration and the absence of a document type.
    const auto golden = juce::parseXML (dataDir.getChildFile ("documents/default.vimo"));
    const auto written = juce::parseXML (target);
    // These must be ASSERTs, since both pointers are dereferenced next.
    ASSERT_NE (golden, nullptr);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (firstDifference (*golden, *written), "");

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.contains ("DOCTYPE"));
}

TEST_F (VimoFileTest, numbersAreWrittenWithTwentyDigitsWhateverTheLocale)
{
    // With this facet in force, a stream would write 123456789 as "123.456.789" and 0.1 with a
    // comma. The grouping string holds the number 3 as a character code, meaning groups of three
    // digits.
    struct CommaDecimal : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
        char do_thousands_sep() const override { return '.'; }
    };
    // The locale takes ownership of the facet, so nothing here deletes it.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));

    struct Case
    {
        double value;
        const char* text;
    };
    // Twenty significant digits, with trailing zeros dropped: 0.1 shows the binary value nearest
    // to it, while 200.0 is exact and stays "200".
    const Case cases[] = {
        {200.0, "200"}, {0.1, "0.10000000000000000555"}, {1.5707963268, "1.5707963268000000312"},
        {-2.5, "-2.5"}, {123456789.0, "123456789"},      {1e-300, "1.0000000000000000251e-300"},
    };
    // EXPECT rather than ASSERT: leaving the test here would keep the changed global locale for
    // the tests that follow.
    for (const auto& c : cases)
        EXPECT_EQ (VimoFileFormat::formatDouble (c.value), juce::String (c.text));

    std::locale::global (previous);
}

TEST_F (VimoFileTest, saveThenLoadKeepsEveryField)
{
    VimoDocument original;
    for (int slot = 0; slot < numGestureSlots; ++slot)
    {
        const auto id = getGestureIdForSlot (slot);
        original.gestureConfigChanged (makeConfig (id, slot + 1));
        // The space, the ampersand and the angle brackets only survive if the writer escapes them
        // and the reader turns them back.
        original.setOscPath (id, "/path/" + juce::String (slot) + " with space & <markup>");
    }
    // The boundaries mix very large, negative and fractional numbers. In the next call,
    // 12.000000000000002 is the double right after 12 and would become 12 if fewer than 17
    // significant digits were written.
    original.setLeftHandBoundaries (-1.5, 2.25, 0.1, 1e10, -0.0, 7, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8);
    original.setRightHandBoundaries (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.000000000000002);
    // The three colours have alpha 0x0a, 0xff and 0, so a reader that forces colours to be opaque
    // is noticed.
    original.setColours (juce::Colour (0x0a0b0c0du), juce::Colour (0xff000000u), juce::Colour (0x00000001u));
    juce::Image image (juce::Image::RGB, 64, 48, true);
    image.clear ({0, 0, 32, 48}, juce::Colours::orange);
    original.setBackgroundImage (image);
    original.setActiveHand (2);
    original.setMidiOutputName ("Bus \"1\"");
    original.setMidiDecimation (12);
    original.setOscHostname ("example.local");
    original.setOscPortNumber (9001);
    original.setOscDecimation (4);
    original.setOscEnabled (true);
    original.setSmoothing (6);
    // Gesture a gets both an assignment and a destination, b only a destination. The loaded
    // document must therefore report one assignment and two destinations, which shows that the two
    // kinds of record are kept apart. 0xffffffff is the largest 32-bit value and would not fit a
    // signed integer.
    const GestureId a = handLeft | opennessClosed | gestureYaw, b = handRight | opennessOpen | gesturePresence;
    original.setChordPlexAssignment (a, ChordPlexAssignment (0xffffffffu, 2, 3, 4, 5, 6));
    original.setChordPlexDestination (a, ChordPlexDestination (7, 8, 9, 10, 0xfffffffeu));
    original.setChordPlexDestination (b, ChordPlexDestination (1, 0, 0, 0, 0));

    const auto target = folder.file ("everything.vimo");
    ASSERT_TRUE (original.saveDocument (target).wasOk());
    // A successful save takes the title from the file name without its extension and clears the
    // changed flag.
    EXPECT_EQ (original.getDocumentTitle(), "everything");
    EXPECT_FALSE (original.hasChangedSinceSaved());

    VimoDocument loaded;
    ASSERT_TRUE (loaded.loadDocument (target).wasOk());
    EXPECT_EQ (loaded.getGestureConfigs(), original.getGestureConfigs());
    original.forEachOscPath ([&] (GestureId id, const juce::String& path)
                             { EXPECT_EQ (loaded.getOscPath (id), path); });
    EXPECT_EQ (loaded.getLeftHandBoundaries(), original.getLeftHandBoundaries());
    EXPECT_EQ (loaded.getRightHandBoundaries(), original.getRightHandBoundaries());
    EXPECT_EQ (loaded.getPositiveColour(), original.getPositiveColour());
    EXPECT_EQ (loaded.getNegativeColour(), original.getNegativeColour());
    EXPECT_EQ (loaded.getDisabledColour(), original.getDisabledColour());
    // The picture is compared by validity and size only, not pixel by pixel.
    ASSERT_TRUE (loaded.getBackgroundImage().isValid());
    EXPECT_EQ (loaded.getBackgroundImage().getBounds(), image.getBounds());
    EXPECT_EQ (loaded.getActiveHand(), 2);
    EXPECT_EQ (loaded.getMidiOutputName(), "Bus \"1\"");
    EXPECT_EQ (loaded.getMidiDecimation(), 12);
    EXPECT_EQ (loaded.getOscHostname(), "example.local");
    EXPECT_EQ (loaded.getOscPortNumber(), 9001);
    EXPECT_EQ (loaded.getOscDecimation(), 4);
    EXPECT_TRUE (loaded.isOscEnabled());
    EXPECT_EQ (loaded.getSmoothing(), 6);
    EXPECT_TRUE (loaded.hasChordPlexAssignment (a));
    EXPECT_FALSE (loaded.hasChordPlexAssignment (b));
    // The lambda runs once per stored assignment, and any gesture other than a fails the test.
    loaded.forEachChordPlexAssignment (
        [&] (GestureId id, const ChordPlexAssignment& r)
        {
            EXPECT_EQ (id, a);
            EXPECT_EQ (r, ChordPlexAssignment (0xffffffffu, 2, 3, 4, 5, 6));
        });
    // Counting in the callback shows records that should not be there, which looking up a and b
    // alone would miss.
    int destinations = 0;
    loaded.forEachChordPlexDestination ([&] (GestureId, const ChordPlexDestination&) { ++destinations; });
    EXPECT_EQ (destinations, 2);

    EXPECT_EQ (loaded.getDocumentTitle(), "everything");
    // Loading sets many fields, but a document that has just been read must not count as changed.
    EXPECT_FALSE (loaded.hasChangedSinceSaved());
}

TEST_F (VimoFileTest, loadedDocumentOffersUndoStepsThatChangeNothing)
{
    const auto target = folder.file ("plain.vimo");
    VimoDocument original;
    ASSERT_TRUE (original.saveDocument (target).wasOk());

    VimoDocument loaded;
    ASSERT_TRUE (loaded.loadDocument (target).wasOk());
    const auto configs = loaded.getGestureConfigs();

    int steps = 0;
    // undo() returns false once no step is left, which ends the loop.
    while (loaded.getUndoManager().undo())
        ++steps;
    // The number equals that of the gesture configs a document holds. Every step has to leave the
    // configs and the changed flag as they were after loading.
    EXPECT_EQ (steps, 40);
    EXPECT_EQ (loaded.getGestureConfigs(), configs);
    EXPECT_FALSE (loaded.hasChangedSinceSaved());
}

TEST_F (VimoFileTest, anotherExtensionIsReplacedByDotVimo)
{
    VimoDocument document;
    document.setOscPortNumber (4242);
    // The extension is replaced, not appended: notes.txt becomes notes.vimo, and no file is left
    // under the requested name.
    ASSERT_TRUE (document.saveDocument (folder.file ("notes.txt")).wasOk());
    EXPECT_TRUE (folder.file ("notes.vimo").existsAsFile());
    EXPECT_FALSE (folder.file ("notes.txt").exists());
    EXPECT_EQ (document.getDocumentTitle(), "notes");

    VimoDocument loaded;
    // No notes.xml exists, so this can only succeed if loading replaces the extension in the same
    // way as saving does.
    ASSERT_TRUE (loaded.loadDocument (folder.file ("notes.xml")).wasOk());
    EXPECT_EQ (loaded.getOscPortNumber(), 4242);
    EXPECT_EQ (loaded.getDocumentTitle(), "notes");
}

TEST_F (VimoFileTest, failedSaveReportsFailureAndKeepsTitleAndChangedFlag)
{
    // A regular file stands where the save needs a folder, so the target below it cannot be
    // created.
    const auto notAFolder = writeText (folder, "plain file", "blocker");
    VimoDocument document;
    // Any edit will do: it sets the changed flag, and a failed save must not clear it.
    document.setOscPortNumber (1);
    ASSERT_TRUE (document.hasChangedSinceSaved());

    EXPECT_TRUE (document.saveDocument (notAFolder.getChildFile ("doc.vimo")).failed());
    EXPECT_EQ (document.getDocumentTitle(), "Untitled");
    EXPECT_TRUE (document.hasChangedSinceSaved());
}

TEST_F (VimoFileTest, saveReplacesAPreviousFileWithoutLeavingTemporaries)
{
    const auto target = folder.file ("doc.vimo");
    // Creates doc.vimo through the default name, which is the same path as target.
    writeText (folder, "old contents");
    VimoDocument document;
    ASSERT_TRUE (document.saveDocument (target).wasOk());
    EXPECT_TRUE (target.loadFileAsString().contains ("<vimo"));
    // Exactly one file may remain, so a temporary file used for writing must be gone after the
    // save.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// OSC offsets of files up to 1.2 are doubled (and limited), and only those.
TEST_F (VimoFileTest, olderVersionsDoubleOscOffsets)
{
    struct Case
    {
        const char* rootAttributes;
        int channel, offset, expected;
    };
    // Offsets are doubled on channel 17 and then limited to -100 and 100: 30 becomes 60, 70 would
    // be 140 and stops at 100, -80 would be -160 and stops at -100. Channel 5 keeps its 30 in the
    // same version. A root without a version is treated like 1.2.0, while the short form "1.2" and
    // 0.9.0 leave the offset alone.
    const Case cases[] = {
        {"version=\"1.2.0\"", 17, 30, 60},    {"version=\"1.2.0\"", 17, 70, 100},
        {"version=\"1.2.0\"", 17, -80, -100}, {"version=\"1.2.0\"", 5, 30, 30},
        {"version=\"1.3.0\"", 17, 30, 30},    {"version=\"1.2\"", 17, 30, 30},
        {"version=\"0.9.0\"", 17, 30, 30},    {"", 17, 30, 60},
        {"version=\"1.1.7\"", 17, 30, 60},    {"version=\"2.0.0\"", 17, 30, 30},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rootAttributes) + " channel " + juce::String (c.channel));
        const auto file =
            writeText (folder, documentWithBody (c.rootAttributes, "<gestures><gesture openness=\"16\" dexterity=\"1\" "
                                                                   "type=\"512\" midichannel=\"" +
                                                                       juce::String (c.channel) + "\" offset=\"" +
                                                                       juce::String (c.offset) + "\"/></gestures>"));
        VimoDocument d;
        ASSERT_TRUE (d.loadDocument (file).wasOk());
        // The id is the sum of the three attributes: type 512 is 0x200, openness 16 is 0x10 and
        // dexterity 1 is 0x1, which gives 0x211.
        EXPECT_EQ (d.getGestureConfig (0x211).offset, c.expected);
    }
}

TEST_F (VimoFileTest, attributesReadWithDefaultsAndLenientNumbers)
{
    // One file with many oddities: numbers are read after leading spaces up to the first character
    // that does not fit, so " 42abc" gives 42 and "2.5kg" gives 2.5. For flags the first character
    // after spaces decides: "T", " 1" and "Yes" are true, "no" and "false" are not.
    const auto file = writeText (
        folder,
        documentWithBody ("version=\"1.3.0\"",
                          "<midi/><osc portnumber=\" 42abc\" enabled=\"yes\" hostname=\"h\"><paths>"
                          "<entry openness=\"16\" dexterity=\"1\" type=\"256\" path=\"no/slash\"/></paths></osc>"
                          "<gestures>"
                          "<gesture openness=\"16\" dexterity=\"1\" type=\"256\"/>"
                          "<gesture openness=\"16\" dexterity=\"1\" type=\"512\" enabled=\"false\" mute=\"T\" "
                          "solo=\" 1\" invert=\"Yes\" latch=\"no\" midicc=\"x\" scale=\"2.5kg\"/>"
                          "</gestures>"));
    VimoDocument d;
    ASSERT_TRUE (d.loadDocument (file).wasOk());

    const auto plain = d.getGestureConfig (0x111);
    // A gesture element that carries nothing but its id must equal a config built from defaults.
    EXPECT_EQ (plain, GestureConfig (handLeft, opennessOpen, gesturePresence));

    const auto odd = d.getGestureConfig (0x211);
    EXPECT_FALSE (odd.enabled);
    EXPECT_TRUE (odd.mute);
    EXPECT_TRUE (odd.solo);
    EXPECT_TRUE (odd.invert);
    EXPECT_FALSE (odd.latch);
    EXPECT_EQ (odd.midicc, 0); // present but without digits
    EXPECT_EQ (odd.scale, 2.5);

    EXPECT_EQ (d.getOscPortNumber(), 42);
    EXPECT_TRUE (d.isOscEnabled());
    EXPECT_EQ (d.getMidiOutputName(), ""); // an element without "output": empty, not "0"
    // A path without a leading slash is kept as it stands; 0x112 has no entry and falls back to
    // the default for its own id.
    EXPECT_EQ (d.getOscPath (0x111), "no/slash");
    EXPECT_EQ (d.getOscPath (0x112), getDefaultOscPath (0x112));
    EXPECT_EQ (d.getActiveHand(), 0);

    // Written back exactly as read.
    ASSERT_TRUE (d.saveDocument (folder.file ("again.vimo")).wasOk());
    EXPECT_TRUE (folder.file ("again.vimo").loadFileAsString().contains ("path=\"no/slash\""));
}

// Values no gesture can use fall back to the field's default rather than
// reaching the ports.
TEST_F (VimoFileTest, damagedFieldsTakeTheirDefaults)
{
    const auto load = [this] (const char* fault)
    {
        auto d = std::make_unique<VimoDocument>();
        const auto file = dataDir.getChildFile ("bad-documents").getChildFile (fault).getChildFile ("document.vimo");
        // EXPECT, because ASSERT returns nothing and cannot be used in a function that returns a
        // value. The fault name in the message tells which folder failed.
        EXPECT_TRUE (d->loadDocument (file).wasOk()) << fault;
        return d;
    };

    {
        const auto d = load ("duplicate-ids");
        EXPECT_EQ (d->getGestureConfig (0x111).channel, 4u); // the later one wins
    }
    {
        const auto d = load ("non-finite");
        const auto defaults = HandBoundaries::getDefault();
        // The set of boundaries ends up equal to the complete default set.
        EXPECT_EQ (d->getLeftHandBoundaries(), defaults);
        const auto c = d->getGestureConfig (0x111);
        EXPECT_EQ (c.scale, 1.0);
        EXPECT_EQ (c.min, 0.0);
        EXPECT_EQ (c.max, 100.0);
        EXPECT_EQ (c.curve, 0.0);
    }
    {
        const auto d = load ("out-of-range");
        // Each value here is the field's default, so a clamp to the nearest limit would fail: max
        // goes back to 100.0, midicc to -1 and channel to 1.
        const auto c = d->getGestureConfig (0x111);
        EXPECT_EQ (c.midicc, -1);
        EXPECT_EQ (c.midicc2, -1);
        EXPECT_EQ (c.resolution, 0);
        EXPECT_EQ (c.offset, 0);
        EXPECT_EQ (c.rest, 0);
        EXPECT_EQ (c.curve, 0.0);
        EXPECT_EQ (c.min, 0.0);
        EXPECT_EQ (c.max, 100.0);
        EXPECT_EQ (c.attack, 0u);
        EXPECT_EQ (c.decay, 0u);
        EXPECT_EQ (c.linked, 0);
        EXPECT_EQ (c.channel, 1u);
        EXPECT_EQ (d->getGestureConfig (0x112).channel, 1u);
        EXPECT_EQ (d->getGestureConfig (0x121).channel, 1u);
        EXPECT_EQ (d->getActiveHand(), 0);
        EXPECT_EQ (d->getOscPortNumber(), 70000); // kept: the OSC port says it cannot use it
        EXPECT_EQ (d->getOscDecimation(), 0);
        EXPECT_EQ (d->getMidiDecimation(), 0);
        EXPECT_EQ (d->getSmoothing(), 0);
    }
    {
        const auto d = load ("foreign-ids");
        // Records for ids that are not gestures must be dropped. They may neither add to the 40
        // configs nor leave a chord record, and no real gesture may take over their values, so
        // each channel is still 1.
        EXPECT_EQ (d->getGestureConfigs().size(), 40u);
        int records = 0;
        d->forEachChordPlexAssignment ([&] (GestureId, const ChordPlexAssignment&) { ++records; });
        d->forEachChordPlexDestination ([&] (GestureId, const ChordPlexDestination&) { ++records; });
        EXPECT_EQ (records, 0);
        for (const auto& [id, config] : d->getGestureConfigs())
            EXPECT_EQ (config.channel, 1u) << id;
    }
    {
        const auto d = load ("missing-gestures");
        EXPECT_EQ (d->getGestureConfig (0x111).channel, 2u);
        // Gestures that the file leaves out are still present, filled with defaults: the map keeps
        // its 40 entries, and 0xA22 equals a freshly built config.
        EXPECT_EQ (d->getGestureConfigs().size(), 40u);
        EXPECT_EQ (d->getGestureConfig (0xA22), GestureConfig (handRight, opennessClosed, gestureYaw));
    }
}

// Every file in the corpus either fails with the one message and leaves the
// document untouched, or loads into a document whose every value is usable.
TEST_F (VimoFileTest, badDocumentsNeverCorruptTheDocument)
{
    const auto corpus = dataDir.getChildFile ("bad-documents");
    const auto faults = corpus.findChildFiles (juce::File::findDirectories, false);
    // Without this check a missing or empty corpus folder would pass, because the loop would have
    // nothing to do.
    ASSERT_FALSE (faults.isEmpty());

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.getFileName());
        // A missing "expected" file reads as an empty string, so such a folder counts as one that
        // must load.
        const bool shouldFail = fault.getChildFile ("expected").loadFileAsString().trim() == "fails";

        VimoDocument d;
        // 77 marks the state before loading. If a failing load had already stored part of the file
        // or reset the document, the port would no longer be 77.
        d.setOscPortNumber (77);
        d.setChangedFlag (false);
        const auto result = d.loadDocument (fault.getChildFile ("document.vimo"));

        if (shouldFail)
        {
            ASSERT_TRUE (result.failed());
            EXPECT_EQ (result.getErrorMessage(), VimoFileFormat::notADocumentMessage);
            EXPECT_EQ (d.getOscPortNumber(), 77);
            EXPECT_EQ (d.getDocumentTitle(), "Untitled");
            EXPECT_EQ (d.getGestureConfigs().size(), 40u);
            EXPECT_EQ (d.getMidiOutputName(), "0");
            // A refused file must not leave steps that the user could undo.
            EXPECT_FALSE (d.getUndoManager().canUndo());
            continue;
        }

        ASSERT_TRUE (result.wasOk());
        const auto configs = d.getGestureConfigs();
        ASSERT_EQ (configs.size(), 40u);
        // The limits below hold for every gesture, whatever the file contained. The id check also
        // ties each map key to the hand, openness and type stored in its config, so an entry
        // cannot sit under the wrong key.
        for (const auto& [id, c] : configs)
        {
            EXPECT_GE (getGestureSlot (id), 0);
            EXPECT_EQ (c.getGestureId(), id);
            EXPECT_TRUE (std::isfinite (c.scale) && std::isfinite (c.min) && std::isfinite (c.max) &&
                         std::isfinite (c.curve));
            EXPECT_TRUE (c.midicc >= -1 && c.midicc <= 129 && c.midicc2 >= -1 && c.midicc2 <= 129);
            EXPECT_TRUE (c.resolution >= 0 && c.resolution <= 2);
            EXPECT_LE (c.channel, 18u);
            // 101 lies one past the percentage range and is allowed here; as a rest value it means
            // "none" in the port tests.
            EXPECT_TRUE (c.offset >= -100 && c.offset <= 101 && c.rest >= -100 && c.rest <= 101);
        }
        for (const auto* b : {&d.getLeftHandBoundaries(), &d.getRightHandBoundaries()})
            for (const auto v : b->values)
                EXPECT_TRUE (std::isfinite (v));
        EXPECT_TRUE (d.getActiveHand() >= 0 && d.getActiveHand() <= 2);
        EXPECT_FALSE (d.getBackgroundImage().isValid());
        EXPECT_FALSE (d.getMidiOutputName().contains ("root"));
    }
}

TEST_F (VimoFileTest, base64FormDecodesOnlyWhatItsCountPromises)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random (7);
    juce::MemoryBlock bytes (1001);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char)random();

    // Four characters carry three bytes, so sizes 1, 2 and 3 cover both partial groups and a full
    // one. 1001 is 333 full groups plus two bytes, and 0 must decode to an empty block, not to a
    // failure.
    for (const size_t size : {(size_t)0, (size_t)1, (size_t)2, (size_t)3, (size_t)1001})
    {
        SCOPED_TRACE (size);
        const auto decoded = VimoFileFormat::decodeBase64 (asJuceBase64 (bytes.getData(), size), 1 << 20);
        ASSERT_TRUE (decoded.has_value());
        ASSERT_EQ (decoded->getSize(), size);
        if (size > 0) // the framework's own compare hands memcmp a null pointer for empty blocks
        {
            EXPECT_EQ (std::memcmp (decoded->getData(), bytes.getData(), size), 0);
        }
    }

    // Each text breaks the form of count, dot, data: no dot, no digits before it, a sign, a
    // leading space, an exponent, or a count too large for 64 bits. "5.AAAA" has a proper count,
    // but its four characters hold only three bytes.
    const char* const broken[] = {
        "", "AAAA", "-1.AAAA", "+1.AAAA", "5.AAAA", " 3.AAAA", "1e3.AAAA", "99999999999999999999.A", ".AAAA"};
    for (const auto* text : broken)
        EXPECT_FALSE (VimoFileFormat::decodeBase64 (text, 1 << 20).has_value()) << text;

    // The second argument is the largest size accepted, and it is inclusive: 1001 bytes against a
    // limit of 1000 fail, while 3 against 3 pass.
    EXPECT_FALSE (VimoFileFormat::decodeBase64 (asJuceBase64 (bytes.getData(), 1001), 1000).has_value());
    EXPECT_TRUE (VimoFileFormat::decodeBase64 ("3.AAAA", 3).has_value());
}

TEST_F (VimoFileTest, imageSizeIsReadFromEveryAcceptedFormat)
{
    // Width and height differ, so a reader that swaps them is caught.
    const juce::Image image (juce::Image::RGB, 37, 21, true);
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    juce::GIFImageFormat gifReader;

    for (juce::ImageFileFormat* format : {(juce::ImageFileFormat*)&png, (juce::ImageFileFormat*)&jpeg})
    {
        juce::MemoryOutputStream out;
        ASSERT_TRUE (format->writeImageToStream (image, out));
        const auto size = VimoFileFormat::readImageSize (out.getMemoryBlock());
        ASSERT_TRUE (size.has_value()) << format->getFormatName();
        EXPECT_EQ (*size, std::make_pair (37, 21));
    }

    // JUCE reads GIF but does not write it, so the header is given by hand. Width and height are
    // stored low byte first: 0x25 is 37 and 0x15 is 21.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 0x25, 0x00, 0x15, 0x00};
    EXPECT_EQ (VimoFileFormat::readImageSize (juce::MemoryBlock (gif, sizeof (gif))), std::make_pair (37, 21));

    // The data starts like a JPEG but stops before the height and width, so the reader has to give
    // up at the end of the block and not read past it.
    const unsigned char truncatedJpeg[] = {0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08};
    EXPECT_FALSE (VimoFileFormat::readImageSize (juce::MemoryBlock (truncatedJpeg, sizeof (truncatedJpeg))));
    EXPECT_FALSE (VimoFileFormat::readImageSize (juce::MemoryBlock ("text", 4)));
}

TEST_F (VimoFileTest, pngBackgroundIsAccepted)
{
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    // One red pixel on a clear image. PNG loses nothing, so the colour and the place can be
    // compared exactly after loading.
    image.setPixelAt (3, 4, juce::Colours::red);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    const auto file =
        writeText (folder, documentWithBody ("version=\"1.3.0\"",
                                             "<bgimage>" + out.getMemoryBlock().toBase64Encoding() + "</bgimage>"));
    VimoDocument d;
    ASSERT_TRUE (d.loadDocument (file).wasOk());
    ASSERT_TRUE (d.getBackgroundImage().isValid());
    EXPECT_EQ (d.getBackgroundImage().getWidth(), 20);
    EXPECT_EQ (d.getBackgroundImage().getPixelAt (3, 4), juce::Colours::red);

    // A damaged picture (the pixel data's checksum fails) once crashed the loader.
    auto damaged = out.getMemoryBlock();
    // A PNG ends with a 12-byte closing chunk, preceded by the 4-byte checksum of the pixel data.
    // Twenty bytes from the end is therefore still inside that data, and XOR with a value other
    // than zero is certain to change the byte.
    static_cast<char*> (damaged.getData())[damaged.getSize() - 20] ^= 0x5a;
    const auto damagedFile = writeText (
        folder, documentWithBody ("version=\"1.3.0\"", "<bgimage>" + damaged.toBase64Encoding() + "</bgimage>"),
        "damaged.vimo");
    VimoDocument e;
    // The document has a picture before the load. The load itself succeeds, but the old picture
    // must not remain in place of the one that could not be read.
    e.setBackgroundImage (image);
    ASSERT_TRUE (e.loadDocument (damagedFile).wasOk());
    EXPECT_FALSE (e.getBackgroundImage().isValid());
}

namespace
{
juce::String repeated (const juce::String& piece, int times)
{
    juce::MemoryOutputStream out; // appending to a String would take quadratic time
    for (int i = 0; i < times; ++i)
        out << piece;
    return out.toString();
}

// A document whose body opens 100,000 elements after the given prefix.
juce::String deepAfter (const juce::String& prefix, const juce::String& open = "<a>",
                        const juce::String& close = "</a>")
{
    // The prefix stands next to the deep elements, inside leap. Each case puts something there
    // that contains text resembling closing tags.
    return documentWithBody ("version=\"1.3.0\"", prefix + repeated (open, 100000) + repeated (close, 100000));
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // Only the characters are copied; the terminating zero is not part of the count.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A MIDI output name holding the given bytes after some valid multi-byte text.
juce::MemoryBlock withRawBytesInText (const char* raw, const char* declaration = "encoding=\"UTF-8\"")
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" " << declaration << "?><vimo version=\"1.3.0\"><leap><midi output=\"";
    // Six bytes, as the accented letter takes two. The length is given because the raw bytes that
    // follow must reach the file unchanged, without any text conversion.
    out.write ("caf\xc3\xa9 ", 6);
    out.write (raw, std::strlen (raw) + (raw[0] == 0 ? 1 : 0)); // an empty text stands for one NUL byte
    out << "\"/></leap></vimo>";
    return out.getMemoryBlock();
}
} // namespace

// No trick may get past the nesting check, and no file may make the reader
// guess an encoding or follow a document type.
TEST_F (VimoFileTest, hostileFilesAreRefusedAndLeaveTheDocumentAsItWas)
{
    // A depth counter that took these 200 for real closing tags would end up far below the true
    // depth and let the deep elements through.
    const juce::String closers = repeated ("</a>", 200);
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // There are three groups: nesting that is too deep, plainly or beside text that only looks
    // like tags; document types and entities; and bytes that are not UTF-8. The case one level
    // over the limit opens maxNesting - 1 elements, which with vimo and leap makes maxNesting + 1.
    // In the last group, 0xc0 0xaf spells a slash in two bytes where UTF-8 allows only one, and
    // 0xe6 0x97 is a three-byte character without its last byte.
    const Case cases[] = {
        {"plain nesting", bytesOf (deepAfter ({}))},
        {"nesting with attributes", bytesOf (deepAfter ({}, "<a x=\"1\" y='2'>"))},
        {"nesting with prefixed names", bytesOf (deepAfter ({}, "<p:a>\n", "</p:a>"))},
        {"nesting of one level over the limit",
         bytesOf (documentWithBody ("", repeated ("<a>", VimoFileFormat::maxNesting - 1) +
                                            repeated ("</a>", VimoFileFormat::maxNesting - 1)))},
        {"closing tags in a processing instruction",
         bytesOf ("<?pi " + closers + " ?><vimo><leap>" + repeated ("<a>", 100000) + repeated ("</a>", 100000) +
                  "</leap></vimo>")},
        {"processing instruction followed by text", bytesOf (documentWithBody ("", "<midi><?pi?>text</midi>"))},
        {"closing tags in a comment", bytesOf (deepAfter ("<!-- " + closers + " -->"))},
        {"closing tags in CDATA", bytesOf (deepAfter ("<t><![CDATA[" + closers + "]]></t>"))},
        {"closing tags in attribute values",
         bytesOf (deepAfter ("<t x=\"" + closers.replace ("<", "&lt;") + "\" y='>' z=\"/>\"/>"))},
        {"self-closing lookalikes", bytesOf (deepAfter ({}, "<a q=\"/\">"))},
        {"entity expansion",
         bytesOf ("<?xml version=\"1.0\"?><!DOCTYPE v [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                  "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><vimo><leap><midi output=\"&b;\"/></leap></vimo>")},
        {"document type after a comment",
         bytesOf ("<!-- x --><!DOCTYPE vimo SYSTEM \"file:///etc/passwd\"><vimo><leap/></vimo>")},
        {"undeclared entity", bytesOf (documentWithBody ("", "<midi output=\"&secret;\"/>"))},
        {"stray byte beside valid text", withRawBytesInText ("\xff")},
        {"overlong encoding", withRawBytesInText ("\xc0\xaf")},
        {"encoded surrogate", withRawBytesInText ("\xed\xa0\x80")},
        {"cut sequence", withRawBytesInText ("\xe6\x97")},
        {"another encoding declared", withRawBytesInText ("\xe9", "encoding=\"ISO-8859-1\"")},
        {"nul byte", withRawBytesInText ("")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file ("hostile.vimo");
        // Written as raw bytes, because going through a String could alter the invalid sequences
        // under test.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        VimoDocument d;
        d.setOscPortNumber (77);
        // Clears the flag set by the line above, so that the check at the end sees only what the
        // load did.
        d.setChangedFlag (false);
        const auto result = d.loadDocument (file);
        ASSERT_TRUE (result.failed());
        // The wording is spelled out here, so a change to the message constant is noticed.
        EXPECT_EQ (result.getErrorMessage(), "The file is not a valid VIMO document.");
        EXPECT_EQ (d.getOscPortNumber(), 77);
        EXPECT_EQ (d.getMidiOutputName(), "0");
        EXPECT_EQ (d.getGestureConfigs().size(), 40u);
        EXPECT_EQ (d.getDocumentTitle(), "Untitled");
        EXPECT_FALSE (d.hasChangedSinceSaved());
    }

    // At the limit a file still reads.
    const auto atLimit =
        writeText (folder, documentWithBody ("", repeated ("<a>", VimoFileFormat::maxNesting - 2) +
                                                     repeated ("</a>", VimoFileFormat::maxNesting - 2) +
                                                     "<osc portnumber=\"5\"/>"));
    VimoDocument d;
    ASSERT_TRUE (d.loadDocument (atLimit).wasOk());
    EXPECT_EQ (d.getOscPortNumber(), 5);
}

TEST_F (VimoFileTest, textIsReadAsUtf8AndWrittenBackExactly)
{
    // Characters of two, three and four bytes, so each multi-byte length of UTF-8 is covered.
    const juce::String name = juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9");
    const auto file = folder.file ("text.vimo");
    const auto raw = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vimo version=\"1.3.0\"><leap><midi output=\"" +
                     name + "\"/></leap></vimo>";
    // With a byte-order mark, as some editors save.
    auto bytes = juce::MemoryBlock ("\xef\xbb\xbf", 3);
    bytes.append (raw.toRawUTF8(), raw.getNumBytesAsUTF8());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    VimoDocument d;
    ASSERT_TRUE (d.loadDocument (file).wasOk());
    EXPECT_EQ (d.getMidiOutputName(), name);

    // A control character the writer escapes as a reference XML forbids still comes back.
    d.setMidiOutputName (name + "\x01");
    ASSERT_TRUE (d.saveDocument (folder.file ("again.vimo")).wasOk());
    VimoDocument again;
    ASSERT_TRUE (again.loadDocument (folder.file ("again.vimo")).wasOk());
    EXPECT_EQ (again.getMidiOutputName(), name + "\x01");
}

TEST_F (VimoFileTest, rootWithAnotherTagIsReadLikeVimo)
{
    // Only the tag of the root differs; version and leap keep their usual places, and the port
    // number must still be found.
    const auto file = writeText (folder, "<?xml version=\"1.0\"?><settings version=\"1.3.0\"><leap><osc "
                                         "portnumber=\"9\"/></leap></settings>");
    VimoDocument d;
    ASSERT_TRUE (d.loadDocument (file).wasOk());
    EXPECT_EQ (d.getOscPortNumber(), 9);
}
